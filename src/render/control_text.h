// The plain text edit (kind 21): a multi-line editor over the program's list
// of lines ("Control_Count", "Control_LabelAt"). The user's edits go back
// line by line as keys, the program's lines are written only while no edit
// waits for its answer, and only the lines that differ are touched. Also
// what the rich text edit shares with it: the search with wrap-around, the
// event filter, the look of an editable or read-only edit and the
// consumption of the edit keys.
#pragma once

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdint>
#include <vector>

#include "render/control_common.h"
#include "render/control_q.h"
#include "render/key.h"

class QEvent;
class QTextEdit;

class Control_TextEditInstance : public Control_Leaf<QPlainTextEdit, true> {
 public:
  Control_TextEditInstance(const Recno_Ref& record, QWidget* parent);

  bool event(QEvent* event) override;

  bool HasSelection() override { return copyavailable; }
  void Find(const QString& text, unsigned flags) override;
  // Look and the row limit; a limited edit reads its lines here.
  void HiddenUpdate() override;
  // Enabled state, focusability, help, tool tip; an unlimited edit reads
  // its lines here.
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;

  // The program's lines into the document, while no edit waits.
  void UpdateContent();
  // The height by the row limit (none when 0).
  void UpdateHeight();
  // One change of the document: its lines to the program.
  void ContentsChange(int pos, int removed, int added);

  // The text length of each document line, in order.
  std::vector<int32_t> blocks{0};
  Control_UserEdit edit;
  bool copyavailable = false;
  int maxrows = 0;

 private:
  // The line of a position by blocks from line first at charpos; false when
  // the walk ran past the last entry (then the last line's).
  bool LineOf(int pos, int& line, int& charpos) const;
  void SendText(int line);
  void SendStructure(int x, int y);
};

// ------------------------------------------------------------ shared with the rich edit

// The search of both edits: a selection equal to the text is a hit; a
// forward search after a hit goes on behind it, one without a hit may find
// the selection itself; not found, once more from the document's start
// (forward) or end (backward), else the cursor is put back.
template <class E>
void Control_TextFind(E& edit, const QString& text, unsigned flags) {
  const QTextCursor remembered = edit.textCursor();
  const bool hit = remembered.hasSelection() && remembered.selectedText() == text;
  const bool backward = (flags & QTextDocument::FindBackward) != 0;
  QTextCursor cursor = remembered;
  cursor.setPosition(hit == backward ? remembered.selectionStart() : remembered.selectionEnd());
  edit.setTextCursor(cursor);
  const auto options = QTextDocument::FindFlags(int(flags & 7));
  if (edit.find(text, options)) return;
  cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
  edit.setTextCursor(cursor);
  if (edit.find(text, options)) return;
  edit.setTextCursor(remembered);
}

// The event filter of both edits: what's-this clicks go to the GUI facade,
// the Undo key sequence is left to the window's shortcut, and a read-only
// edit paints no frame. True when the event is settled here (answer),
// false when the widget's own handling decides.
bool Control_TextEvent(QEvent* event, bool readonly, bool& answer);
// "Control_Focusable": editable with strong focus and the focus frame, or
// read-only with click focus. Returns it.
bool Control_TextFocusable(Control_Instance& instance);
// The stretches, then "Control_MaxRows" (0 without value) into maxrows:
// true when it changed.
bool Control_TextStretchAndRows(Control_Instance& instance, int& maxrows);
// Cut, copy, paste and select-all keys on the widget.
template <class E>
void Control_TextClipboard(E& edit, const Key& key) {
  if (key.Equal(Key::CUT))
    edit.cut();
  else if (key.Equal(Key::COPY))
    edit.copy();
  else if (key.Equal(Key::PASTE))
    edit.paste();
  else if (key.Equal(Key::SELECTALL))
    edit.selectAll();
}
// Fixes the height to h, or frees it when limit is false.
void Control_TextFixHeight(QWidget& widget, bool limit, int h);

Control_Instance* Control_MakeTextEdit(const Recno_Ref& record, bool margins, QWidget* parent, bool custom);
