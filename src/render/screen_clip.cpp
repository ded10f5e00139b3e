// The clipboard as the program reads it: the system clipboard's text and
// image mirrored into two buffers at every change, the image as PNG read in
// pages of 32,768 bytes; and the toolkit's clipboard built-ins over them.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "render/gui_shell.h"
#include "render/screen.h"
#include "runtime/cliphook.h"
#include "util/startup.h"

namespace {

// Both the text read and each image page are capped at 32,768 bytes.
constexpr qsizetype PAGE = 0x8000;
// Numbering of clipboard content for the built-ins. Text alone counts 1. An image of 3 pages
// counts 1000003, or 2000003 with text. With an image present, position 1000001 is the text.
constexpr Natural IMAGEONLY = 1000000;
constexpr Natural IMAGEANDTEXT = 2000000;
constexpr Natural TEXTWITHIMAGE = 1000001;

// The clipboard's text as UTF-8 and its image as PNG, as last read.
QByteArray& TextBuffer() {
  // Allocated once and never deleted, so the buffers stay valid through static destruction.
  static QByteArray* text = new QByteArray;
  return *text;
}
QByteArray& ImageBuffer() {
  static QByteArray* image = new QByteArray;
  return *image;
}

// Empty when from is at or past the end or length is not positive. Otherwise length is clamped to
// what is left: from 32,768 in a 40,000-byte buffer gives 7,232 bytes.
String Bytes(const QByteArray& bytes, qsizetype from, qsizetype length) {
  if (from >= bytes.size() || length <= 0) return String();
  length = std::min(length, bytes.size() - from);
  return String(bytes.constData() + from, uint32_t(length));
}

QString Utf8(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

// The toolkit's numbering of the content.
Natural ClipboardFull() {
  const bool text = Screen::HasClipboardText();
  if (!Screen::HasClipboardImage()) return text ? 1 : 0;
  return Screen::ClipboardImagePageSize() + (text ? IMAGEANDTEXT : IMAGEONLY);
}

String ClipboardContent(Natural position) {
  // With an image, position 1000001 reads the text; without one, position 1 does. Any other
  // position p reads image page p - 1, so positions 1 to 3 give pages 0 to 2.
  if (position == (Screen::HasClipboardImage() ? TEXTWITHIMAGE : 1)) return Screen::GetTextFromClipboard();
  return Screen::GetImageFromClipboard(position - 1);
}

// A null name removes the program's cursor; otherwise the name's bytes set it.
void OverrideCursor(const String* name) {
  if (name)
    Screen::SetOverrideCursor(std::string_view(name->Str() ? name->Str() : "", name->Length()));
  else
    Screen::ClearOverrideCursor();
}

}  // namespace

// True also when no application object exists, because qobject_cast of null gives null.
bool Screen_Windowless() { return !qobject_cast<QApplication*>(QCoreApplication::instance()); }

void Screen::UpdateClipboard() {
  if (Screen_Windowless()) return;
  QByteArray& text = TextBuffer();
  QByteArray& image = ImageBuffer();
  // Clearing first means missing mime data, or a clipboard with neither format, leaves both
  // buffers empty and both Has tests false.
  text.clear();
  image.clear();
  if (const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard)) {
    if (data->hasImage()) {
      image = Screen_Png(data->imageData().value<QImage>());
    }
    if (data->hasText()) text = data->text().toUtf8();
  }
  // Value columns that read the clipboard see the new content.
  Startable::StartAll();
}

bool Screen::HasClipboardText() { return !TextBuffer().isEmpty(); }
bool Screen::HasClipboardImage() { return !ImageBuffer().isEmpty(); }

String Screen::GetTextFromClipboard() { return Bytes(TextBuffer(), 0, PAGE); }

// Rounds up: 40,000 bytes make 2 pages, and an empty buffer makes 0.
unsigned Screen::ClipboardImagePageSize() { return unsigned((ImageBuffer().size() + PAGE - 1) / PAGE); }

String Screen::GetImageFromClipboard(unsigned page) {
  if (page >= ClipboardImagePageSize()) return String();
  return Bytes(ImageBuffer(), qsizetype(page) * PAGE, PAGE);
}

void Screen::PutToClipboard(std::string_view bytes) {
  if (Screen_Windowless()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Without a NUL the bytes are plain text. With one, a new QMimeData takes the text before it and
  // the HTML after it, and the clipboard takes ownership of that data.
  const size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) {
    clipboard->setText(Utf8(bytes));
  } else {
    QMimeData* data = new QMimeData;
    data->setText(Utf8(bytes.substr(0, nul)));
    data->setHtml(Utf8(bytes.substr(nul + 1)));
    clipboard->setMimeData(data);
  }
  // Re-reading makes the buffers and the value columns match what was just written.
  UpdateClipboard();
}

void Screen::AppendToClipboard(std::string_view bytes) {
  if (Screen_Windowless()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  const size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) {
    // Plain text is appended to the current text. With a NUL, "ab\0<b>c</b>" adds "ab" to the text
    // and "<b>c</b>" to the HTML.
    clipboard->setText(clipboard->text() + Utf8(bytes));
  } else {
    const QMimeData* current = clipboard->mimeData();
    QMimeData* data = new QMimeData;
    data->setText((current ? current->text() : QString()) + Utf8(bytes.substr(0, nul)));
    data->setHtml((current ? current->html() : QString()) + Utf8(bytes.substr(nul + 1)));
    clipboard->setMimeData(data);
  }
  UpdateClipboard();
}

void Screen_InstallServiceHooks() {
  SystemClipboard_hooks.full = ClipboardFull;
  SystemClipboard_hooks.content = ClipboardContent;
  SystemClipboard_hooks.put = Screen::PutToClipboard;
  SystemClipboard_hooks.append = Screen::AppendToClipboard;
  GuiShell_settingshooks.setoverridecursor = OverrideCursor;
}

void Screen_RemoveServiceHooks() {
  // Default hooks replace the installed ones.
  SystemClipboard_hooks = SystemClipboard_Hooks();
  GuiShell_settingshooks.setoverridecursor = nullptr;
}
