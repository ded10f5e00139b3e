// Test support: user input to controls written once, as a list of key names
// (as a program posts them: "Space", "Cut", "Delete", "End", "Ctrl+B", one
// character) and clicks, and played either way a test needs it: as Qt's
// test events on the real widgets of a program run in the test process, or
// as the program's own "Control::Postpone" calls for the real vyl. The test
// control kinds read Qt's key events back into the keys of those names.
#pragma once

#include <QPoint>
#include <Qt>
#include <string>
#include <vector>

#include "render/key.h"
#include "type/natural.h"

class QKeyEvent;
class QWidget;

struct KeyStep {
  std::string name;  // a key name; empty for a click
  QPoint at;         // a click's position in the widget (a scroll area's viewport)
  Qt::MouseButton button = Qt::LeftButton;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

KeyStep KeyPlay_Key(const std::string& name);
KeyStep KeyPlay_Click(int x, int y, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Plays the steps on the widget with QTest (keyClick, mouseClick), each
// event handled before the next; a name without a key on the keyboard
// fails the test.
void KeyPlay_Play(QWidget& widget, const std::vector<KeyStep>& steps);

// The program text that posts the steps' keys to record n of the holder
// labelled "control" (a natural holder): nodes (labels beginning with
// prefix) to add before "main", and the methods that post them, in order,
// for a SEQUENCE_METHOD list. A click cannot be posted: it fails the test.
struct KeyPlay_Posts {
  std::string nodes;
  std::string methods;
};
KeyPlay_Posts KeyPlay_Postpone(Natural record, const std::vector<KeyStep>& steps, const std::string& prefix);

// The key a Qt key event plays under its name (a key name of the list, or
// the character it types); code 0 for one the list does not know.
Key KeyPlay_Translate(const QKeyEvent& event);
