// Test support for the text edits over a whole program: the program's list
// of lines or entries ("Control_Count", "Control_LabelAt" of record 1) kept
// as a vector that the reserved methods change as a program would, so the
// keys an edit sends can be replayed and compared with what it shows.
#pragma once

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <string>
#include <vector>

#include "render/control_rich.h"
#include "support/kindfix.h"
#include "support/program.h"

// The program's lines of record 1. With follow set, "Control_ChangeText"
// stores line y, "Control_InsertRemove" inserts or removes lines at x, and
// "Control_ChangeValue" cuts the list before line y (the line no longer
// exists); a refused call changes nothing.
class TextLines {
 public:
  TextLines(KindScene& scene, std::vector<std::string> lines);

  std::vector<std::string> lines;
  bool follow = true;
  // Marks the count and the lines read changed, up to max.
  void Publish(Natural max = 600);

 private:
  KindScene& scene;
};

// A program entry: header, NUL, content.
std::string TextFix_Tagged(const std::string& header, const std::string& content);
// Every control focusable (editable); before the program starts.
void TextFix_Focusable(ModelProgram& p);
// The cursor of the edit at (line, column), selecting to selectto when given.
template <class E>
void TextFix_Put(E& edit, int line, int column, int selectto = -1) {
  QTextCursor cursor(edit.document()->findBlockByNumber(line));
  cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, column);
  if (selectto >= 0) cursor.setPosition(selectto, QTextCursor::KeepAnchor);
  edit.setTextCursor(cursor);
}

// The rich text edit of record 1 (kind 29) in a window of 300 x 200.
Control_RichTextEditInstance& TextFix_Rich(KindScene& scene);

// The scene's calls but focus keys, their strings as the program has them
// (without the quotes and escapes of a record's text), once the keys that
// wait in the queue are handed over.
std::vector<std::string> TextFix_Calls(ControlScene& scene);

// The lines of a document (line separators as "\n").
std::vector<std::string> TextFix_Lines(const QTextDocument& document);

// The program text of the in-process control program with the optional
// method "Control_InsertRemove" declared (or not).
std::string TextFix_Program(bool insertremove);
