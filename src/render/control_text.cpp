// The plain text edit: its creation, the update split, the program's lines
// into the document, the document's changes into keys, the row limit, and
// the pieces the rich text edit takes from it.
#include "render/control_text.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <climits>

#include "error/errors.h"
#include "render/control_state.h"
#include "render/gui.h"
#include "render/screen.h"
#include "util/autounlo.h"

namespace {

// A line break inside one of the program's lines would split the
// document's line and shift every later line against the program's: it is
// shown as a line separator inside the line, and goes back as "\n".
QString Shown(QString text) {
  // A CR LF pair becomes one separator before the per-character pass, which would otherwise turn
  // it into two.
  text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
  for (QChar& c : text)
    if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
      c = QChar::LineSeparator;
    else if (c == QChar(0xFDD0) || c == QChar(0xFDD1))  // frame marks
      c = u' ';
  return text;
}

// Undoes Shown for the program: each line separator goes back as "\n", so "a\r\nb" shows as "a",
// separator, "b" and is sent as "a\nb".
std::string Sent(QString text) {
  text.replace(QChar::LineSeparator, u'\n');
  return text.toUtf8().toStdString();
}

}  // namespace

// ---------------------------------------------------------------- shared

bool Control_TextEvent(QEvent* event, bool readonly, bool& answer) {
  switch (event->type()) {
    case QEvent::WhatsThisClicked:
      Gui::HandleWhatsThisClick(event);
      answer = true;
      return true;
    // Returning true with answer false makes event() report the override as not taken, without the
    // edit's own handling, so the edit does not claim Undo.
    case QEvent::ShortcutOverride:
      if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
        answer = false;
        return true;
      }
      return false;
    // A read-only edit swallows this paint, so its frame is not drawn; an editable edit paints
    // normally.
    case QEvent::Paint:
      // The scroll area's own paint is its frame; the text paints in the
      // viewport.
      if (!readonly) return false;
      answer = true;
      return true;
    default:
      return false;
  }
}

bool Control_TextStretchAndRows(Control_Instance& instance, int& maxrows) {
  // The stretches, 0 to 255; the widget's policies stay.
  Control_State& s = Control_state;
  QSizePolicy policy = instance.Widget().sizePolicy();
  policy.setHorizontalStretch(int(std::min<Natural>(instance.Eval(s.xweight).GetNaturalOrZero(), 255)));
  policy.setVerticalStretch(int(std::min<Natural>(instance.Eval(s.yweight).GetNaturalOrZero(), 255)));
  instance.SetSizePolicy(policy);
  // The return tells the caller whether to resize: 0 to 5 returns true, and the next call with 5
  // returns false.
  const int rows = int(std::min<Natural>(instance.Eval(s.maxrows).GetNaturalOrZero(), INT_MAX));
  if (rows == maxrows) return false;
  maxrows = rows;
  return true;
}

bool Control_TextFocusable(Control_Instance& instance) {
  const bool focusable = instance.Eval(Control_state.focusable).GetBoolOrFalse();
  instance.SetFocusPolicy(focusable ? Qt::StrongFocus : Qt::ClickFocus);
  instance.Widget().setAttribute(Qt::WA_MacShowFocusRect, focusable);
  return focusable;
}

// Equal minimum and maximum pin the height; without a limit the bounds go back to 0 and
// QWIDGETSIZE_MAX.
void Control_TextFixHeight(QWidget& widget, bool limit, int h) {
  widget.setMinimumHeight(limit ? h : 0);
  widget.setMaximumHeight(limit ? h : QWIDGETSIZE_MAX);
}

// ---------------------------------------------------------------- plain edit

Control_TextEditInstance::Control_TextEditInstance(const Recno_Ref& record, QWidget* parent)
    : Control_Leaf(record, parent) {
  QTextDocument* doc = document();
  connect(doc, &QTextDocument::contentsChange, this,
          [this](int pos, int removed, int added) { ContentsChange(pos, removed, added); });
  connect(this, &QPlainTextEdit::copyAvailable, this, [this](bool on) {
    copyavailable = on;
    SelectionChanged();
  });
  // A limited edit grows with its lines, because every change in the document's size sets the
  // height again.
  connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this](const QSizeF&) { UpdateHeight(); });
  // With undo off the document keeps no undo stack, which matches leaving the Undo sequence to the
  // window.
  doc->setUndoRedoEnabled(false);
  setTabChangesFocus(true);
}

bool Control_TextEditInstance::event(QEvent* event) {
  bool answer = false;
  if (Control_TextEvent(event, isReadOnly(), answer)) return answer;
  return QPlainTextEdit::event(event);
}

void Control_TextEditInstance::Find(const QString& text, unsigned flags) {
  Control_TextFind(*this, text, flags);
}

void Control_TextEditInstance::HiddenUpdate() {
  SetStyle();
  SetFont();
  // The height is set here only when the limit changes; line changes reach UpdateHeight through
  // documentSizeChanged.
  if (Control_TextStretchAndRows(*this, maxrows)) UpdateHeight();
  if (maxrows != 0) UpdateContent();
}

void Control_TextEditInstance::VisibleUpdate() {
  Control_ShowCommon(*this);
  setReadOnly(!Control_TextFocusable(*this));
  if (maxrows == 0) UpdateContent();
}

// Clipboard keys act on the widget whatever the consumption; only MOUSEDEPRESS and TEXT, the kinds
// SendStructure and SendText send, get an answer through edit.
bool Control_TextEditInstance::Consume(const Key& key, bool wontretry) {
  const bool consumed = Control_state.foundry->TextEditBlindConsume(GetRecno(), key);
  Control_TextClipboard(*this, key);
  if (!key.Equal(Key::MOUSEDEPRESS) && !key.Equal(Key::TEXT)) return consumed;
  return edit.Answer(*this, consumed, wontretry);
}

void Control_TextEditInstance::UpdateHeight() {
  int h = 0;
  if (maxrows != 0) {
    // In a QPlainTextEdit the document's height counts lines, not pixels. With limit 5, 2 lines,
    // spacing 16 and margin 4, h = 4 + 3*16 + 2 = 54, one spare line until the limit.
    const int lines = qRound(document()->size().height());
    h = int(document()->documentMargin()) + std::min(maxrows, lines + 1) * fontMetrics().lineSpacing() + 2;
  }
  Control_TextFixHeight(*this, maxrows != 0, h);
}

void Control_TextEditInstance::UpdateContent() {
  if (!edit.Settled()) return;
  AutoUnlocker<String> frame;
  const int n = int(Count(500, false));
  // A document always has at least one block, so an empty list is written as one empty line, which
  // the line lambda gives when n is 0.
  const int s = n == 0 ? 1 : n;
  QTextDocument* doc = document();
  const int b = doc->blockCount();
  auto line = [this, n](int i) {
    return n > 0 ? Shown(Control_QString(EvalAt(Control_state.labelat, Natural(i + 1)).GetStringOrEmpty()))
                 : QString();
  };
  Control_UserEdit::Writing writing(edit);
  int i = 0;
  // Existing lines are rewritten only where their text differs: the cursor selects the whole
  // block's text and replaces it.
  for (; i < std::min(b, s); i++) {
    const QString text = line(i);
    const QTextBlock block = doc->findBlockByNumber(i);
    if (block.text() == text) continue;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    blocks[size_t(i)] = int32_t(text.size());
  }
  // Removing from the start of block s to the end leaves an empty block s. For s = 2 and b = 4
  // that gives 3 blocks, and deleting the previous separator brings the count to 2.
  if (b > s) {
    QTextCursor cursor(doc->findBlockByNumber(s));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    blocks.erase(blocks.begin() + s, blocks.end());
    if (doc->blockCount() == s + 1)
      cursor.deletePreviousChar();
    else if (doc->blockCount() != s)
      AssertFail(ERROR_INTERNAL, CONTROL_TAG, 2450);
  }
  // The end cursor normally sits in line p-1, so a new block is opened before line p is written
  // and its length appended.
  for (int p = i; p < s; p++) {
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    if (cursor.blockNumber() != p) {
      if (cursor.blockNumber() != p - 1)
        WriteWarning("Context_TextEditInstance::UpdateContent c.blockNumber() != pos - 1 ... %d != %d",
                     cursor.blockNumber(), p - 1);
      cursor.insertBlock();
    }
    const QString text = line(p);
    cursor.insertText(text);
    blocks.push_back(int32_t(text.size()));
  }
}

bool Control_TextEditInstance::LineOf(int pos, int& line, int& charpos) const {
  const int count = int(blocks.size());
  while (line < count && pos > charpos + blocks[size_t(line)]) {
    charpos += blocks[size_t(line)] + 1;
    line++;
  }
  if (line < count) return true;
  // Past the end, the result falls back to the last line, and charpos steps back to that line's
  // start.
  line = count - 1;
  charpos -= blocks[size_t(line)] + 1;
  return false;
}

void Control_TextEditInstance::SendText(int line) {
  edit.Send(*this, Key(line, Sent(document()->findBlockByNumber(line).text())));
}

// The two numbers ride in the key's coordinates: first line and line-count difference, or 0 and a
// removed line.
void Control_TextEditInstance::SendStructure(int x, int y) {
  edit.Send(*this, Key(Key::MOUSEDEPRESS, x, y, false, false, false, 0));
}

void Control_TextEditInstance::ContentsChange(int pos, int removed, int added) {
  if (edit.ignorechange) return;
  QTextDocument* doc = document();
  const int doccount = doc->blockCount();
  int first = 0;
  int charpos = 0;
  // In this mode a changed line count goes out as one structure key, and then each touched line's
  // text is sent.
  if (Control_state.insertremove) {
    LineOf(pos, first, charpos);
    int lastold = first;
    int oldpos = charpos;
    LineOf(pos + removed, lastold, oldpos);
    // The new document's lines, measured from the start of line first.
    int lastnew = first;
    int newpos = charpos;
    QTextBlock block = doc->findBlockByNumber(first);
    // block.length() includes the separator, so a line ends at newpos + length - 1. The walk stops
    // at the last block.
    while (block.next().isValid() && pos + added > newpos + block.length() - 1) {
      newpos += block.length();
      block = block.next();
      lastnew++;
    }
    const int diff = lastnew - lastold;
    if (diff != 0) {
      if (diff > 0)
        blocks.insert(blocks.begin() + first, size_t(diff), 0);
      else
        blocks.erase(blocks.begin() + first, blocks.begin() + first - diff);
      SendStructure(first, diff);
    }
    for (int i = first; i <= std::min(lastnew, doccount - 1); i++) {
      blocks[size_t(i)] = int32_t(doc->findBlockByNumber(i).text().size());
      SendText(i);
    }
    return;
  }
  const int oldcount = int(blocks.size());
  if (!LineOf(pos, first, charpos))
    WriteWarning(
        "Spurious ContentsChange changepos %d, removed %d, added %d, pos %d, charpos %d, blocks.size %u", pos,
        removed, added, oldcount, charpos + blocks.back() + 1, unsigned(oldcount));
  std::vector<int> reported;
  int line = first;
  // Lines are collected from first while their start lies within the changed range, using the old
  // lengths.
  for (int start = charpos; line < oldcount && start <= pos + removed; line++) {
    start += blocks[size_t(line)] + 1;
    reported.push_back(line);
  }
  // When the count changed, every later line shifted, so all lines up to the larger count are
  // reported.
  if (doccount != oldcount)
    for (; line < std::max(oldcount, doccount); line++) reported.push_back(line);
  for (int i : reported)
    if (i < doccount)
      SendText(i);
    else
      SendStructure(0, i);
  // Lines past the new end each erase the entry at doccount. Going from 5 to 3 lines erases two
  // entries and leaves 3.
  for (int i : reported) {
    if (i < doccount) {
      const int32_t length = int32_t(doc->findBlockByNumber(i).text().size());
      if (size_t(i) < blocks.size())
        blocks[size_t(i)] = length;
      else
        blocks.push_back(length);
    } else if (size_t(doccount) < blocks.size()) {
      blocks.erase(blocks.begin() + doccount);
    }
  }
}

Control_Instance* Control_MakeTextEdit(const Recno_Ref& record, bool, QWidget* parent, bool) {
  return new Control_TextEditInstance(record, parent);
}
