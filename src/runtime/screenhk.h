// The screen hooks, what the built-ins ask of the screen services above the
// run-times: style values, elided text, the what's-this mode (entering it and
// whether it is on) and the queued file and signature dialogs. The screen
// module installs them once a widget application exists; until then they answer
// as a windowless run: the fixed palette, metric 0, no text, not in what's-this
// mode, and nothing queued.
#pragma once

#include "type/natural.h"
#include "type/strings_.h"
#include "util/fastmem.h"

struct SystemScreen_Hooks {
  Natural (*pixelmetric)(Natural code);  // graphical
  Natural (*palettecolor)(Natural code);  // graphical
  String (*elidetext)(const String& fontandtext, Natural width);  // graphical
  void (*enterwhatsthis)();  // graphical
  bool (*inwhatsthismode)();  // graphical
  void (*inputfilename)(bool existing, bool multi, const String& caption, const String& dir,
                        const String& filters, const String& defaultfilter,
                        const String& identifier);  // graphical
  void (*inputsignature)(const StdString& identifier, const StdString& file, Natural width, Natural height,
                         Natural flags);  // graphical

  // The windowless answers.
  static SystemScreen_Hooks Defaults();
};

// The hooks in force.
extern SystemScreen_Hooks SystemScreen_hooks;

// A windowless run's palette: 19 0xFFFFBF, 10 0xFFFFFF, 11 0xBFBFBF, 1001
// 0xDEDEDE, every other code 0.
Natural SystemScreen_BlindPaletteColor(Natural code);
