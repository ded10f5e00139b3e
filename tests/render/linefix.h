// Test support for the text kinds over a whole program: the kinds' scene
// (kindfix.h) with the real line edit, label and text browser, and the
// further reserved columns they read as plain maps.
#pragma once

#include <map>
#include <set>
#include <string>

#include "support/kindfix.h"

class LineScene : public KindScene {
 public:
  // Before the program starts.
  explicit LineScene(ModelProgram& program);

  std::set<Natural> readonly;   // "Control_Focusable" false (default true)
  std::set<Natural> notyping;   // "Control_CustomTab" true
  std::set<Natural> enterkept;  // "Control_ConsumesEnter" true
  std::map<Natural, Natural> yweight, xweight;
  // "Control_HelpAt" and "Control_ValueAt" of (record, d).
  std::map<KindAt, std::string> helpat, valueat;

  ReservedColumn *focusablecolumn, *customtabcolumn, *consumesentercolumn, *yweightcolumn, *xweightcolumn,
      *helpatcolumn, *valueatcolumn;

  // Marks every column of record n changed, these too, and has the record
  // read again.
  void TouchAll(Natural n);
};

// The kinds' program, with "Control_ValueAt" declared when asked.
std::string LineProgram(bool valueat);
