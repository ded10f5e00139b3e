// The rich text edit: creation, the update split, the two forms of the
// exchange with the program, the keyboard (shortcuts by name, automatic
// lists and links), link clicks and the context menu.
#include "render/control_rich.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextList>
#include <algorithm>
#include <string>

#include "render/control_state.h"
#include "render/control_text.h"
#include "render/gui.h"
#include "render/key.h"
#include "render/screen.h"
#include "util/autounlo.h"
#include "util/html.h"

namespace {

// An entry's parts: header up to the first NUL (all of it without one),
// content from there up to the next NUL.
struct Entry {
  // The header holds the bytes before the first NUL, and the content the bytes after it; tagged
  // records whether a NUL was found, which the line form uses to choose between content and
  // header.
  QByteArray header, content;
  bool tagged = false;
};

// Example: "h\0c\0x" gives header "h", content "c" and tagged; "abc" gives header "abc", an empty
// content and not tagged. A null buffer is read as empty.
Entry Split(const String& s) {
  Entry e;
  const char* begin = s.Str() ? s.Str() : "";
  const char* end = begin + s.Length();
  const char* nul = std::find(begin, end, '\0');
  e.header = QByteArray(begin, nul - begin);
  if (nul < end) {
    e.tagged = true;
    const char* content = nul + 1;
    e.content = QByteArray(content, std::find(content, end, '\0') - content);
  }
  return e;
}

// Copies the span's bytes out of the parser's text, so the result stays valid after the parser
// goes.
QByteArray Span(const Html_Parser& parser, Html_Span span) {
  return QByteArray(parser.Text() + span.pos, span.size);
}

// The shortcuts the program hears of by name, with their exact modifiers.
struct Shortcut {
  int key;
  Qt::KeyboardModifiers modifiers;
  const char* name;
};
// keyPressEvent compares modifiers for equality, so "Ctrl+|" and "Alt+Ctrl+|" are separate
// entries, and Shift or Alt added to a Ctrl entry does not match it. The program receives each
// entry's name as a key.
const Shortcut SHORTCUTS[] = {
    {Qt::Key_B, Qt::ControlModifier, "Ctrl+B"},
    {Qt::Key_I, Qt::ControlModifier, "Ctrl+I"},
    {Qt::Key_U, Qt::ControlModifier, "Ctrl+U"},
    {Qt::Key_Plus, Qt::ControlModifier, "Ctrl++"},
    {Qt::Key_Minus, Qt::ControlModifier, "Ctrl+-"},
    {Qt::Key_Bar, Qt::ControlModifier | Qt::AltModifier, "Alt+Ctrl+|"},
    {Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, "Shift+Ctrl+T"},
    {Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "Shift+Ctrl+V"},
    {Qt::Key_Bar, Qt::ControlModifier, "Ctrl+|"},
    {Qt::Key_BraceLeft, Qt::ControlModifier, "Ctrl+{"},
    {Qt::Key_BraceRight, Qt::ControlModifier, "Ctrl+}"},
    {Qt::Key_BracketLeft, Qt::ControlModifier, "Ctrl+["},
    {Qt::Key_BracketRight, Qt::ControlModifier, "Ctrl+]"},
};

// The characters that end a word for automatic links; the last one before the cursor also marks
// where the word starts.
const QString SEPARATORS = QStringLiteral(" (),;[]{}");

}  // namespace

// The pattern is anchored at both ends, so a word is a link only when all of it matches.
const char* Control_LinkPattern() {
  return R"(^(?:(?:https?|ftp)://)?(?:\S+(?::\S*)?@)?(?:(?!(?:10|127)(?:\.\d{1,3}){3})(?!(?:169\.254|192\.168)(?:\.\d{1,3}){2})(?:[1-9]\d?|1\d\d|2[01]\d|22[0-3])(?:\.(?:1?\d{1,2}|2[0-4]\d|25[0-5])){2}(?:\.(?:[1-9]\d?|1\d\d|2[0-4]\d|25[0-4]))|(?:(?:[a-z0-9]-*)*[a-z0-9]+)(?:\.(?:[a-z0-9]-*)*[a-z0-9]+)*(?:\.(?:[a-z]{2,}))\.?)(?::\d{2,5})?(?:[/?#]\S*)?$)";
}

bool Control_IsLinkWord(const QString& word) {
  // Compiled once, on the first call, and then reused for every word.
  static const QRegularExpression pattern(QString::fromLatin1(Control_LinkPattern()),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption |
                                              QRegularExpression::MultilineOption);
  return pattern.match(word).hasMatch();
}

// Builds the document with the image store, wires its signals to the update and edit paths, and
// starts out as a read-only browser; VisibleUpdate switches it to editing when the control is
// focusable.
Control_RichTextEditInstance::Control_RichTextEditInstance(const Recno_Ref& record, QWidget* parent)
    : Control_Leaf(record, parent) {
  mydocument = new Control_TextDocument(&images, this);
  setDocument(mydocument);
  // Each document change goes to ContentsChanged, which turns it into edit keys unless the kind is
  // writing the program's value.
  connect(mydocument, &QTextDocument::contentsChanged, this, [this] { ContentsChanged(); });
  // copyAvailable reports whether text is selected; the flag is kept and the selection segment is
  // signalled.
  connect(this, &QTextEdit::copyAvailable, this, [this](bool on) {
    copyavailable = on;
    SelectionChanged();
  });
  // A change in the document's size re-fits the height, which matters only while maxrows is
  // nonzero.
  connect(mydocument->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this](const QSizeF&) { UpdateHeight(); });
  connect(this, &QTextEdit::selectionChanged, this, [this] { FormatChanged(); });
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { AnchorClicked(url); });
  mydocument->setDefaultStyleSheet(QStringLiteral("p, li { white-space: pre-wrap; }"));
  mydocument->setUndoRedoEnabled(false);
  setTabChangesFocus(true);
  setTextInteractionFlags(Qt::TextBrowserInteraction);
  // Links are not followed by the browser; a click reaches AnchorClicked instead.
  setOpenLinks(false);
  gripband = new Control_GripBand(viewport());
  // The grip band is refreshed on every cursor, text, format or scroll change, so that it follows
  // the image under the cursor.
  auto grips = [this] { UpdateGripBand(); };
  connect(this, &QTextEdit::cursorPositionChanged, this, grips);
  connect(this, &QTextEdit::textChanged, this, grips);
  connect(this, &QTextEdit::currentCharFormatChanged, this, grips);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, grips);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, grips);
  connect(gripband, &Control_GripBand::ResizeFinished, this, [this](QRect rect) { ResizeImage(rect); });
}

// When Control_TextEvent handles the event, its answer is returned and the browser never sees the
// event.
bool Control_RichTextEditInstance::event(QEvent* event) {
  bool answer = false;
  if (Control_TextEvent(event, isReadOnly(), answer)) return answer;
  return QTextBrowser::event(event);
}

QVariant Control_RichTextEditInstance::loadResource(int type, const QUrl& name) {
  return Control_LoadResource(&images, type, name);
}

void Control_RichTextEditInstance::Find(const QString& text, unsigned flags) {
  Control_TextFind(*this, text, flags);
}

// The content is loaded while hidden only when maxrows is nonzero, since the fitted height then
// depends on it; otherwise VisibleUpdate loads it.
void Control_RichTextEditInstance::HiddenUpdate() {
  SetStyle();
  TextColorRule(Control_EvalText(*this, Control_state.style));
  SetFont();
  if (Control_TextStretchAndRows(*this, maxrows)) UpdateHeight();
  if (maxrows != 0) UpdateContent(false);
}

void Control_RichTextEditInstance::VisibleUpdate() {
  Control_ShowCommon(*this);
  const bool focusable = Control_TextFocusable(*this);
  setReadOnly(!focusable);
  setTextInteractionFlags(focusable ? Qt::TextEditorInteraction | Qt::LinksAccessibleByMouse
                                    : Qt::TextBrowserInteraction);
  // Bits of the active value: 0x1 automatic bullet lists, 0x2 numbered lists from typing, 0x4
  // links from typing, 0x8 visible tab, space and paragraph marks. Example: 5 turns on bullets and
  // links only.
  const Natural active = Eval(Control_state.active).GetNaturalOrZero();
  setAutoFormatting(active & 0x1 ? QTextEdit::AutoBulletList : QTextEdit::AutoNone);
  detectnumbers = (active & 0x2) != 0;
  detecturis = (active & 0x4) != 0;
  QTextOption option = mydocument->defaultTextOption();
  const bool show = (active & 0x8) != 0;
  // The option is set only when it changes, and under Writing, so that the document's reaction is
  // not sent as a user edit.
  if (bool(option.flags() & QTextOption::ShowTabsAndSpaces) != show) {
    Control_UserEdit::Writing writing(edit);
    const QTextOption::Flags marks =
        QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators;
    option.setFlags(show ? option.flags() | marks : option.flags() & ~marks);
    mydocument->setDefaultTextOption(option);
  }
  // When the images changed, the content is forced in again so they show, even though the HTML is
  // the same.
  const bool changed = images.Refresh(*mydocument);
  if (maxrows == 0 || changed) UpdateContent(changed);
}

// Only MOUSEDEPRESS and TEXT keys come from this kind's own edits (ContentsChanged sends them), so
// only those are answered through edit; other keys return the foundry's answer directly.
bool Control_RichTextEditInstance::Consume(const Key& key, bool wontretry) {
  const bool consumed = Control_state.foundry->TextEditBlindConsume(GetRecno(), key);
  Control_TextClipboard(*this, key);
  if (!key.Equal(Key::MOUSEDEPRESS) && !key.Equal(Key::TEXT)) return consumed;
  return edit.Answer(*this, consumed, wontretry);
}

// Takes the value of a "color:" declaration preceded by a character that is neither a word
// character nor a hyphen, so "background-color" does not count. Example: "QTextEdit { color: red;
// }" gives red text. Without a match the default palette returns, and an empty style changes
// nothing unless a palette was set.
void Control_RichTextEditInstance::TextColorRule(const QString& style) {
  if (style.isEmpty() && !palette_set) return;
  static const QRegularExpression rule(QStringLiteral(R"([^\w\-]color: ([^;]+);)"));
  const QRegularExpressionMatch match = rule.match(style);
  if (match.hasMatch()) {
    QPalette palette;
    palette.setBrush(QPalette::Text, QBrush(QColor(match.captured(1))));
    setPalette(palette);
    palette_set = true;
  } else {
    setPalette(QPalette());
    palette_set = false;
  }
}

// Example: a document 100 high, maxrows 3, line spacing 16 and margin 4 give min(100, 48) + 4 + 2
// = 54. With maxrows 0 the height is not fixed.
void Control_RichTextEditInstance::UpdateHeight() {
  int h = 0;
  if (maxrows != 0)
    h = std::min(qRound(mydocument->size().height()), maxrows * fontMetrics().lineSpacing()) +
        int(mydocument->documentMargin()) + 2;
  Control_TextFixHeight(*this, maxrows != 0, h);
}

// Nothing is written while user edits wait for an answer, so the user's text stays. At most 500
// entries are read, through labelat at positions from 1.
void Control_RichTextEditInstance::UpdateContent(bool force) {
  if (!edit.Settled()) return;
  AutoUnlocker<String> frame;
  const unsigned n = Count(500, false);
  std::vector<String> entries;
  entries.reserve(n);
  for (unsigned i = 1; i <= n; i++) entries.push_back(EvalAt(Control_state.labelat, i).GetStringOrEmpty());
  if (LineForm()) {
    QByteArray joined;
    for (unsigned i = 0; i < n; i++) {
      if (i > 0) joined += '\n';
      const Entry e = Split(entries[i]);
      // An entry without its NUL shows whole.
      joined += e.tagged ? e.content : e.header;
    }
    // When the text is unchanged and nothing forces a reload, the widget is left alone, which
    // keeps the cursor and selection.
    if (joined == contents && !force) return;
    contents = joined;
  } else {
    bool changed = force;
    if (!changed) {
      Html_Parser shown(contents.constData(), uint32_t(contents.size()));
      shown.Parse();
      int32_t tag = shown.FirstTag();
      // Each entry is compared with the next shown tag by header and content; a shown tag missing
      // for an entry counts as a change.
      for (unsigned i = 0; i < n && !changed; i++) {
        const Entry e = Split(entries[i]);
        changed = tag < 0 || Span(shown, shown.GetHeaderAt(tag)) != e.header ||
                  Span(shown, shown.GetContentAt(tag)) != e.content;
        if (tag >= 0) tag = shown.GetTag(tag).next_tag;
      }
      // Tags left over mean the program now has fewer entries than are shown.
      if (tag >= 0) changed = true;
    }
    if (!changed) return;
    contents.clear();
    for (const String& entry : entries) contents += Screen::ConstructTag(entry, 0);
  }
  // Under Writing, the contentsChanged that setHtml raises is not sent back as an edit.
  Control_UserEdit::Writing writing(edit);
  // The line break that ends the last element would stand as a blank at
  // the end of its paragraph.
  QByteArray html = contents;
  if (html.endsWith('\n')) html.chop(1);
  setHtml(QString::fromUtf8(html));
  // An empty text resets the character format, so that new typing does not carry the old text's
  // format.
  if (contents.isEmpty()) setCurrentCharFormat(QTextCharFormat());
}

// Turns the current HTML into edit keys: a MOUSEDEPRESS for a change in the count, then one TEXT
// key per changed entry at its index from 0.
void Control_RichTextEditInstance::ContentsChanged() {
  if (edit.ignorechange) return;
  AutoUnlocker<String> frame;
  const QByteArray h = toHtml().toUtf8();
  int32_t a = 0, diff = 0, changed = 0;
  if (LineForm()) {
    const QList<QByteArray> now = h.split('\n');
    const QList<QByteArray> old = contents.split('\n');
    const int32_t n = int32_t(now.size()), o = int32_t(old.size());
    const int32_t both = std::min(n, o);
    while (a < both && now[a] == old[a]) a++;
    int32_t e = 0;
    while (e < both - a && now[n - 1 - e] == old[o - 1 - e]) e++;
    changed = n - a - e;
    diff = n - o;
    if (diff != 0) edit.Send(*this, Key(Key::MOUSEDEPRESS, a, diff, false, false, false, 0));
    for (int32_t j = 0; j < changed; j++)
      edit.Send(*this, Key(a + j, std::string(1, '\0') + now[a + j].toStdString()));
    contents = h;
  } else {
    Html_Parser now(h.constData(), uint32_t(h.size()));
    now.Parse();
    const Html_Span body = now.FocusBody();
    Html_Parser old(contents.constData(), uint32_t(contents.size()));
    old.Parse();
    // Diff yields the same triple as the line form: a common prefix of a tags, the change in
    // count, and the number of changed tags from a on.
    now.Diff(old, a, diff, changed);
    if (diff != 0) edit.Send(*this, Key(Key::MOUSEDEPRESS, a, diff, false, false, false, 0));
    int32_t tag = now.FirstTag();
    for (int32_t i = 0; i < a && tag >= 0; i++) tag = now.GetTag(tag).next_tag;
    for (int32_t i = 0; i < changed && tag >= 0; i++, tag = now.GetTag(tag).next_tag) {
      QByteArray text = Span(now, now.GetHeaderAt(tag));
      text += '\0';
      text += Span(now, now.GetContentAt(tag));
      edit.Send(*this, Key(a + i, text.toStdString()));
    }
    // Only the focus body is kept, in the form UpdateContent compares against.
    contents = Span(now, body);
  }
  // The format segment is signalled only when something was sent.
  if (changed != 0 || diff != 0) FormatChanged();
}

void Control_RichTextEditInstance::AnchorClicked(const QUrl& url) {
  Gui::FollowLink(url.toEncoded(QUrl::FullyEncoded));
}

void Control_RichTextEditInstance::SendKey(const Key& key) { Process(key, true); }

// The order matters: named shortcuts, then Ctrl+Shift+Space (a non-breaking space), then automatic
// lists, which swallow the key. AutoLink runs before the default handling, so the separator lands
// after the new link.
void Control_RichTextEditInstance::keyPressEvent(QKeyEvent* event) {
  for (const Shortcut& s : SHORTCUTS)
    if (event->key() == s.key && event->modifiers() == s.modifiers) {
      event->accept();
      SendKey(Key(std::string_view(s.name)));
      return;
    }
  if (event->key() == Qt::Key_Space && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
    event->accept();
    textCursor().insertHtml(QStringLiteral("&nbsp;"));
    return;
  }
  if (AutoList(*event)) {
    event->accept();
    return;
  }
  AutoLink(*event);
  QTextBrowser::keyPressEvent(event);
}

// Example: typing "a" at the start of a paragraph, then ")", deletes the "a" and makes a
// lower-alpha list with suffix ")"; returning true keeps ")" from being inserted.
bool Control_RichTextEditInstance::AutoList(const QKeyEvent& event) {
  const QString typed = event.text();
  if (!detectnumbers || (typed != u")" && typed != u".")) return false;
  QTextCursor cursor = textCursor();
  if (cursor.currentList() || cursor.atBlockStart() || cursor.hasSelection() || cursor.positionInBlock() != 1)
    return false;
  static const QString FIRSTS = QStringLiteral("1AIai");
  const QChar first = cursor.block().text().at(0);
  // The position of the letter in FIRSTS picks the style at the same position in STYLES.
  const qsizetype kind = FIRSTS.indexOf(first);
  if (kind < 0) return false;
  static const QTextListFormat::Style STYLES[] = {
      QTextListFormat::ListDecimal, QTextListFormat::ListUpperAlpha, QTextListFormat::ListUpperRoman,
      QTextListFormat::ListLowerAlpha, QTextListFormat::ListLowerRoman};
  cursor.beginEditBlock();
  cursor.deletePreviousChar();
  QTextBlockFormat paragraph = cursor.blockFormat();
  QTextListFormat list;
  list.setStyle(STYLES[kind]);
  list.setNumberSuffix(typed);
  // The paragraph's indent moves onto the list (plus one level), so the text does not gain a
  // second indent.
  list.setIndent(paragraph.indent() + 1);
  paragraph.setIndent(0);
  cursor.setBlockFormat(paragraph);
  cursor.createList(list);
  cursor.endEditBlock();
  return true;
}

// Fires on Enter without modifiers or on a typed separator; the word runs from after the last
// separator before the cursor (or from the paragraph start) up to the cursor.
void Control_RichTextEditInstance::AutoLink(const QKeyEvent& event) {
  const bool enter =
      (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && event.modifiers() == Qt::NoModifier;
  const QString typed = event.text();
  if (!enter && !(typed.size() == 1 && SEPARATORS.contains(typed[0]))) return;
  QTextCursor cursor = textCursor();
  // Nothing happens at a paragraph start, with a selection, or when the cursor already sits in a
  // link.
  if (!detecturis || cursor.atBlockStart() || cursor.hasSelection() || cursor.charFormat().isAnchor()) return;
  const QString text = cursor.block().text().left(cursor.positionInBlock());
  // At most three characters before the cursor are never made into a link.
  if (text.size() <= 3) return;
  qsizetype cut = -1;
  for (QChar c : SEPARATORS) cut = std::max(cut, text.lastIndexOf(c));
  const QString word = text.mid(cut + 1);
  if (!Control_IsLinkWord(word)) return;
  const QTextCharFormat before = currentCharFormat();
  QTextCursor link = cursor;
  // The link cursor selects exactly the word that ends at the cursor.
  link.setPosition(cursor.position() - int(word.size()), QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setAnchor(true);
  format.setAnchorHref(word);
  format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
  format.setForeground(QBrush(QApplication::palette().link()));
  link.mergeCharFormat(format);
  // Restoring the format keeps the separator and any later typing from joining the link.
  setCurrentCharFormat(before);
}

void Control_RichTextEditInstance::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // The menu is "Control_Menu" at position 1.
  ShowContextMenu(1, event->globalPos());
}

// The margins and custom arguments are ignored by this kind.
Control_Instance* Control_MakeRichTextEdit(const Recno_Ref& record, bool, QWidget* parent, bool) {
  return new Control_RichTextEditInstance(record, parent);
}
