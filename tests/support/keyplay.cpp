// Key names played on widgets or posted by a program.
#include "support/keyplay.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

namespace {

// The names a keyboard plays: the Qt key and modifiers of each.
struct KeyPlay_Name {
  // One entry per name: the key and the exact Shift/Control combination it stands for.
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

// Translate takes the first entry whose key and modifiers both match, so "Paste" and
// "Shift+Ctrl+V" share Key_V yet stay apart by their modifiers.
const KeyPlay_Name NAMES[] = {
    {"Space", Qt::Key_Space, Qt::NoModifier},
    {"Tab", Qt::Key_Tab, Qt::NoModifier},
    {"Esc", Qt::Key_Escape, Qt::NoModifier},
    {"Enter", Qt::Key_Return, Qt::NoModifier},
    {"Delete", Qt::Key_Delete, Qt::NoModifier},
    {"End", Qt::Key_End, Qt::NoModifier},
    {"Cut", Qt::Key_X, Qt::ControlModifier},
    {"Copy", Qt::Key_C, Qt::ControlModifier},
    {"Paste", Qt::Key_V, Qt::ControlModifier},
    {"SelectAll", Qt::Key_A, Qt::ControlModifier},
    {"Undo", Qt::Key_Z, Qt::ControlModifier},
    {"Ctrl+F", Qt::Key_F, Qt::ControlModifier},
    {"Ctrl+B", Qt::Key_B, Qt::ControlModifier},
    {"Ctrl+I", Qt::Key_I, Qt::ControlModifier},
    {"Ctrl+U", Qt::Key_U, Qt::ControlModifier},
    {"Shift+Ctrl+T", Qt::Key_T, Qt::ShiftModifier | Qt::ControlModifier},
    {"Shift+Ctrl+V", Qt::Key_V, Qt::ShiftModifier | Qt::ControlModifier},
};

// Exact, case-sensitive match against NAMES; nullptr for an unknown name.
const KeyPlay_Name* Named(const std::string& name) {
  for (const KeyPlay_Name& n : NAMES)
    if (name == n.name) return &n;
  return nullptr;
}

// A character a program posts by itself: one printable ASCII byte.
bool IsCharacter(const std::string& name) { return name.size() == 1 && name[0] > ' ' && name[0] < 0x7F; }

// Wraps the text in double quotes and puts a backslash before each quote or backslash: a"b becomes
// "a\"b".
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Only name is set; a non-empty name is what marks the step as a key.
KeyStep KeyPlay_Key(const std::string& name) {
  KeyStep step;
  step.name = name;
  return step;
}

// name stays empty, which marks the step as a click.
KeyStep KeyPlay_Click(int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  KeyStep step;
  step.at = QPoint(x, y);
  step.button = button;
  step.modifiers = modifiers;
  return step;
}

// A name is looked up in NAMES first and only then taken as one printable character; anything else
// adds a failure and the remaining steps still play.
void KeyPlay_Play(QWidget& widget, const std::vector<KeyStep>& steps) {
  for (const KeyStep& step : steps) {
    if (step.name.empty()) {
      // A scroll area takes its clicks on its viewport, where a user's land.
      auto* area = qobject_cast<QAbstractScrollArea*>(&widget);
      QTest::mouseClick(area ? area->viewport() : &widget, step.button, step.modifiers, step.at);
    } else if (const KeyPlay_Name* n = Named(step.name)) {
      QTest::keyClick(&widget, n->key, n->modifiers);
    } else if (IsCharacter(step.name)) {
      QTest::keyClick(&widget, step.name[0]);
    } else {
      ADD_FAILURE() << "no key plays " << step.name;
    }
    // Handles the events this step queued, so the widget has reacted before the next step is
    // played.
    QCoreApplication::processEvents();
  }
}

// For prefix "a" and steps "Space" and "x", nodes declares apost and acontrol, then akey0 and
// akey1, and methods is "(DEREFERENCE_METHOD akey0 apost) (DEREFERENCE_METHOD akey1 apost)".
KeyPlay_Posts KeyPlay_Postpone(Natural record, const std::vector<KeyStep>& steps, const std::string& prefix) {
  KeyPlay_Posts posts;
  const std::string post = prefix + "post";
  const std::string control = prefix + "control";
  posts.nodes = post + ": SYSTEM_METHOD control_string \"Control::Postpone\"\n" + control +
                ": CONSTANT_COLUMN_NATURAL global control " + std::to_string(record) + "\n";
  for (size_t i = 0; i < steps.size(); i++) {
    // A click is skipped, but i still counts it, so each key label keeps its step's index.
    if (steps[i].name.empty()) {
      ADD_FAILURE() << "a click cannot be posted";
      continue;
    }
    const std::string key = prefix + "key" + std::to_string(i);
    posts.nodes += key + ": SELECT_COLUMN control_string " + control + " (CONSTANT_COLUMN_STRING global string " +
                   Quoted(steps[i].name) + ")\n";
    if (!posts.methods.empty()) posts.methods += ' ';
    posts.methods += "(DEREFERENCE_METHOD " + key + " " + post + ")";
  }
  return posts;
}

// Only Shift and Control are compared; any other modifier held with the key is ignored.
Key KeyPlay_Translate(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  for (const KeyPlay_Name& n : NAMES)
    if (event.key() == n.key && modifiers == n.modifiers) return Key(std::string_view(n.name));
  const QByteArray text = event.text().toUtf8();
  // A typed character counts only when neither Shift nor Control is held, and only for one
  // printable ASCII byte.
  if (modifiers == Qt::NoModifier && text.size() == 1 && IsCharacter(text.toStdString()))
    return Key(static_cast<unsigned char>(text[0]));
  return Key();
}
