// The screen services on Qt: the two font caches and the text metrics,
// tagged strings, style values, what's-this, the file and signature
// dialogs and the images of rich text.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPalette>
#include <QPrinter>
#include <QStyle>
#include <QStyleOption>
#include <QUrl>
#include <QWhatsThis>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "error/errors.h"
#include "render/font.h"
#include "render/gui_shell.h"
#include "render/key.h"
#include "render/screen.h"
#include "runtime/screenhk.h"
#include "util/autounlo.h"

namespace {

// The longest text the program takes back in one string.
constexpr size_t MAXNAMES = String::MAXSTRINGLENGTH;

// Point sizes a font description can ask for.
constexpr int64_t MINPOINTS = 1;
constexpr int64_t MAXPOINTS = 10000;

// Function-local static, so the map is built on first use; nothing in this file erases an entry,
// so each description is translated once per cache.
std::map<Font, QFont>& ScreenFonts() {
  static std::map<Font, QFont> fonts;
  return fonts;
}

// A second cache for printing. Translate ignores which cache asked, so the same description ends
// up with equal fonts in both maps.
std::map<Font, QFont>& PrinterFonts() {
  static std::map<Font, QFont> fonts;
  return fonts;
}

// Callbacks run after entering what's-this mode; AddWhatsThisRefresh keeps each function at most
// once.
std::vector<void (*)()>& WhatsThisRefreshes() {
  static std::vector<void (*)()> refreshes;
  return refreshes;
}

// For example 0 becomes 1 and 20000 becomes 10000.
int64_t ClampPoints(int64_t points) { return std::clamp(points, MINPOINTS, MAXPOINTS); }

// Sets the size of a font that the family change started over, keeping the
// way the base font is sized (points, or pixels for a pixel-sized one).
void SizeLike(QFont& font, const QFont& base) {
  // pointSizeF() is -1 for a pixel-sized font, so the branch follows how the base is sized; if
  // neither is set, the font keeps the size its constructor gave it.
  if (base.pointSizeF() > 0)
    font.setPointSizeF(base.pointSizeF());
  else if (base.pixelSize() > 0)
    font.setPixelSize(base.pixelSize());
}

// A size of the description: s points, or -s percent of the current size.
void Resize(QFont& font, int32_t size) {
  // A positive size is absolute points, e.g. 12 gives 12 pt and 20000 is clamped to 10000.
  if (size > 0) {
    font.setPointSize(int(ClampPoints(size)));
    return;
  }
  // Zero keeps the size the family step left.
  if (size == 0) return;
  int64_t percent = -int64_t(size);
  // Integer arithmetic truncates: -150 on 10 pt gives 15 pt, -33 on 10 pt gives 3 pt, and -5 on 10
  // pt gives 0, which the clamp raises to 1.
  if (font.pointSize() > 0) {
    font.setPointSize(int(ClampPoints(percent * font.pointSize() / 100)));
  } else if (font.pixelSize() > 0) {
    // Same percent for a pixel-sized font, e.g. -50 on 20 px gives 10 px, clamped to 1..MAXPOINTS.
    int64_t pixels = percent * font.pixelSize() / 100;
    font.setPixelSize(int(std::clamp<int64_t>(pixels, 1, MAXPOINTS)));
  }
}

// Starts from the application font for item views. NONE keeps that font whole, SANSSERIF keeps its
// family and only adds a hint. SERIF and every other family value replace it with a named family
// and then restore the base size.
QFont Translate(const Font& f) {
  QFont base = QApplication::font("QAbstractItemView");
  QFont font = base;
  switch (f.GetFamily()) {
    case Font::NONE:
      break;
    case Font::SANSSERIF:
      font.setStyleHint(QFont::SansSerif);
      SizeLike(font, base);
      break;
    case Font::SERIF:
      font = QFont("Times");
      font.setStyleHint(QFont::Serif);
      SizeLike(font, base);
      break;
    default:
      font = QFont("Courier");
      font.setStyleHint(QFont::TypeWriter);
      SizeLike(font, base);
      break;
  }
  // Runs after the family step, so a percentage applies to the size SizeLike restored.
  Resize(font, f.GetSize());
  // The style flags only switch attributes on; a bold or italic base font stays so even when the
  // description has no flag.
  if (f.IsBold()) font.setWeight(QFont::Bold);
  if (f.IsItalics()) font.setItalic(true);
  if (f.IsUnderline()) font.setUnderline(true);
  if (f.IsCrossed()) font.setStrikeOut(true);
  return font;
}

// A layout of the tagged string at p on the device, in the font at the
// default size.
void Layout(Screen_TextDocument& document, const QFont& font, qreal defaultsize, const String& text,
            uint32_t p, QPaintDevice* device) {
  // Without a device the layout keeps its default paint device. Setting it before setHtml makes
  // the layout measure with the device's metrics.
  if (device) document.documentLayout()->setPaintDevice(device);
  // A zero margin makes idealWidth and size cover the text alone.
  document.setDocumentMargin(0);
  QFont sized = font;
  // The layout runs at the default point size, and callers scale the result by Screen_SizeRatio
  // afterwards.
  if (defaultsize > 0) sized.setPointSizeF(defaultsize);
  document.setDefaultFont(sized);
  // ConstructTag turns the tag head and content at p into one HTML element.
  document.setHtml(QString::fromUtf8(Screen::ConstructTag(text, p)));
}

// Where the first NUL of a font-and-text string lies, or -1.
int64_t FirstNul(const String& s) {
  // -1 covers both a null string and one with no NUL, which callers treat as having no font
  // description.
  if (s.IsNull()) return -1;
  const void* nul = memchr(s.Str(), 0, s.Length());
  return nul ? static_cast<const char*>(nul) - s.Str() : -1;
}

// For "f\0hi", nul is 1 and the description is "f".
Font DescriptionBefore(const String& s, int64_t nul) {
  return Font(std::string_view(s.Str(), size_t(nul)));
}

QString TextAfter(const String& s, int64_t nul) {
  // The rest after the NUL, here "hi", read as UTF-8 including any further NULs.
  return QString::fromUtf8(s.Str() + nul + 1, qsizetype(s.Length() - nul - 1));
}

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Qt takes int widths, so larger Natural values are cut to INT_MAX.
int Width(Natural width) { return int(std::min<Natural>(width, INT_MAX)); }

// Negative and zero results both become 0.
Natural Unsigned(int n) { return n > 0 ? Natural(n) : 0; }

// The chosen names, each as UTF-8, joined by single NUL bytes; names that
// would make the whole longer than a string holds are left out, with a
// warning, so that the program gets whole names only.
std::string JoinNames(const QStringList& names) {
  std::string joined;
  qsizetype kept = 0;
  for (const QString& name : names) {
    QByteArray bytes = name.toUtf8();
    // The size the result would reach with this name and its separator, e.g. "a" joined plus "bc"
    // gives 1 + 1 + 2 = 4.
    size_t longer = joined.size() + (kept ? 1 : 0) + size_t(bytes.size());
    // Stops at the first name that does not fit, so later shorter names are dropped too and the
    // result keeps the dialog's order.
    if (longer > MAXNAMES) break;
    if (kept) joined += '\0';
    joined.append(bytes.constData(), size_t(bytes.size()));
    ++kept;
  }
  // Only names are counted here, not bytes; a first name over the limit leaves the result empty
  // and every name reported as dropped.
  if (kept < names.size())
    WriteWarning("File dialog: %u of %u chosen names kept - the names exceed %u bytes", unsigned(kept),
                 unsigned(names.size()), unsigned(MAXNAMES));
  return joined;
}

// The built-ins' way in, once a widget application exists.
void QueueInputFileName(bool existing, bool multi, const String& caption, const String& dir,
                        const String& filters, const String& defaultfilter, const String& identifier) {
  // Queued, so the dialog opens later from the event loop rather than inside the built-in's call.
  // The slot is found by name on the application object when the event is delivered, and the
  // strings are converted to QString now.
  QMetaObject::invokeMethod(QCoreApplication::instance(), "DelayedInputFileName", Qt::QueuedConnection,
                            Q_ARG(bool, existing), Q_ARG(bool, multi), Q_ARG(QString, caption.Q()),
                            Q_ARG(QString, dir.Q()), Q_ARG(QString, filters.Q()),
                            Q_ARG(QString, defaultfilter.Q()), Q_ARG(QString, identifier.Q()));
}

// Converts the runtime strings to views and hands them to Screen::InputSignature, which does the
// queuing.
void QueueInputSignature(const StdString& identifier, const StdString& file, Natural width, Natural height,
                         Natural flags) {
  Screen::InputSignature(std::string_view(identifier.data(), identifier.size()),
                         std::string_view(file.data(), file.size()), width, height, flags);
}

}  // namespace

// The point size of the screen font that an empty description translates to; it also fills the
// screen cache.
qreal Screen_DefaultPointSize() { return Screen_TranslateFont(true, Font(std::string_view())).pointSizeF(); }

// Example: a 15 pt font with a 10 pt default gives 1.5. A pixel-sized font (pointSizeF -1) or a
// missing default gives 1, so layouts are not scaled.
qreal Screen_SizeRatio(const QFont& font, qreal defaultsize) {
  if (font.pointSizeF() <= 0 || defaultsize <= 0) return 1;
  return font.pointSizeF() / defaultsize;
}

void Screen::Setup() {}

void Screen::Shutdown() { Screen_ShutdownPrinting(); }

void Screen::FastMode() {}
void Screen::SlowMode() {}

void Screen::InstallHooks() {
  // Fills the runtime's hook table with this file's functions, so the runtime reaches the screen
  // services through it.
  SystemScreen_hooks.pixelmetric = PixelMetric;
  SystemScreen_hooks.palettecolor = PaletteColor;
  SystemScreen_hooks.elidetext = ElideText;
  SystemScreen_hooks.enterwhatsthis = EnterWhatsThis;
  SystemScreen_hooks.inwhatsthismode = IsInWhatsThisMode;
  SystemScreen_hooks.inputfilename = QueueInputFileName;
  SystemScreen_hooks.inputsignature = QueueInputSignature;
  Screen_InstallServiceHooks();
  Screen_InstallPrintHooks();
}

// Fonts and metrics.

QFont Screen_TranslateFont(bool screen, const Font& font) {
  // The flag picks the cache only.
  std::map<Font, QFont>& cache = screen ? ScreenFonts() : PrinterFonts();
  auto found = cache.find(font);
  if (found != cache.end()) return found->second;
  QFont translated = Translate(font);
  // Stored only after a miss; a later call returns the cached copy.
  cache.emplace(font, translated);
  return translated;
}

QFontMetrics Screen_FontMetrics(const QFont& font, QPaintDevice* device) {
  // Without a device the metrics are for the screen.
  return device ? QFontMetrics(font, device) : QFontMetrics(font);
}

QFontMetricsF Screen_FontMetricsF(const QFont& font, QPaintDevice* device) {
  return device ? QFontMetricsF(font, device) : QFontMetricsF(font);
}

int Screen_StringWidth(const QFontMetrics& metrics, const QString& text) {
  return metrics.horizontalAdvance(text);
}

// The fractional advance is truncated.
int Screen_StringWidth(const QFontMetricsF& metrics, QChar c) { return int(metrics.horizontalAdvance(c)); }

int Screen_FontHeight(const QFont& font, QPaintDevice* device) {
  QFontMetrics metrics = Screen_FontMetrics(font, device);
  // Height plus leading, the distance from one line to the next.
  return metrics.height() + metrics.leading();
}

int Screen_FontWidth(const QFont& font, QPaintDevice* device) {
  // The advance of 'x' from the floating metrics, truncated and then times 1000, e.g. 7.6 becomes
  // 7 and then 7000.
  return Screen_StringWidth(Screen_FontMetricsF(font, device), QChar('x')) * 1000;
}

int Screen_TextWidth(const QFont& font, const String& text, QPaintDevice* device) {
  // Tagged text is laid out as HTML at the default size and scaled, e.g. an ideal width of 200 at
  // 10 pt becomes 300 for a 15 pt font.
  if (Screen::IsTag(text, 0)) {
    qreal defaultsize = Screen_DefaultPointSize();
    Screen_TextDocument document;
    Layout(document, font, defaultsize, text, 0, device);
    return int(document.idealWidth() * Screen_SizeRatio(font, defaultsize));
  }
  QFontMetrics metrics = Screen_FontMetrics(font, device);
  QString q = text.Q();
  // The bounding rectangle can be wider than the advance when glyphs overhang, so the larger of
  // the two is taken, each plus 1.
  return std::max(Screen_StringWidth(metrics, q) + 1, metrics.boundingRect(q).width() + 1);
}

int Screen_TextHeight(bool screen, const String& fontandtext, Natural width, QPaintDevice* device) {
  int64_t nul = FirstNul(fontandtext);
  // A null string or one without a NUL has no description and measures 0.
  if (nul < 0) return 0;
  QFont font = Screen_TranslateFont(screen, DescriptionBefore(fontandtext, nul));
  // Tagged only when another NUL follows the text start.
  if (Screen::IsTag(fontandtext, uint32_t(nul + 1))) {
    qreal defaultsize = Screen_DefaultPointSize();
    Screen_TextDocument document;
    // The wrap width is set before the layout so lines break at it.
    document.setTextWidth(Width(width));
    Layout(document, font, defaultsize, fontandtext, uint32_t(nul + 1), device);
    return int(document.size().height() * Screen_SizeRatio(font, defaultsize));
  }
  QFontMetrics metrics = Screen_FontMetrics(font, device);
  // The 10000000-high box keeps the wrapped height from being cut.
  return metrics
      .boundingRect(QRect(0, 0, Width(width), 10000000), Qt::TextWordWrap, TextAfter(fontandtext, nul))
      .height();
}

Natural Screen::ScreenFontHeight(const Font& font) {
  return Unsigned(Screen_FontHeight(Screen_TranslateFont(true, font), nullptr));
}

Natural Screen::ScreenFontWidth(const Font& font) {
  return Unsigned(Screen_FontWidth(Screen_TranslateFont(true, font), nullptr));
}

Natural Screen::PrinterFontHeight(const Font& font) {
  // Printer measurements use the printer cache and the device from Screen_GetPrinter(false).
  return Unsigned(Screen_FontHeight(Screen_TranslateFont(false, font), Screen_GetPrinter(false)));
}

Natural Screen::PrinterFontWidth(const Font& font) {
  return Unsigned(Screen_FontWidth(Screen_TranslateFont(false, font), Screen_GetPrinter(false)));
}

Natural Screen::ScreenTextWidth(const Font& font, const String& text) {
  return Unsigned(Screen_TextWidth(Screen_TranslateFont(true, font), text, nullptr));
}

Natural Screen::PrinterTextWidth(const Font& font, const String& text) {
  return Unsigned(Screen_TextWidth(Screen_TranslateFont(false, font), text, Screen_GetPrinter(false)));
}

Natural Screen::ScreenTextHeight(const String& fontandtext, Natural width) {
  return Unsigned(Screen_TextHeight(true, fontandtext, width, nullptr));
}

Natural Screen::PrinterTextHeight(const String& fontandtext, Natural width) {
  return Unsigned(Screen_TextHeight(false, fontandtext, width, Screen_GetPrinter(false)));
}

String Screen::ElideText(const String& fontandtext, Natural width) {
  int64_t nul = FirstNul(fontandtext);
  // No NUL gives a null String; otherwise the text is cut on the right with an ellipsis to fit the
  // width in the screen font.
  if (nul < 0) return String();
  QFont font = Screen_TranslateFont(true, DescriptionBefore(fontandtext, nul));
  QFontMetrics metrics = Screen_FontMetrics(font, nullptr);
  return String(metrics.elidedText(TextAfter(fontandtext, nul), Qt::ElideRight, Width(width)));
}

// Tagged strings.

bool Screen::IsTag(const String& s, uint32_t p) {
  // True only when a NUL lies at or after p; a null string or p at or past the end is never a tag.
  if (s.IsNull() || p >= s.Length()) return false;
  return memchr(s.Str() + p, 0, s.Length() - p) != nullptr;
}

QByteArray Screen::ConstructTag(const String& s, uint32_t p) {
  QByteArray html("<");
  // A null string or p past the end gives "</>\n".
  if (s.IsNull() || p > s.Length()) return html + "/>\n";
  const char* begin = s.Str() + p;
  const char* end = s.Str() + s.Length();
  const char* headend = std::find(begin, end, '\0');
  QByteArray head(begin, headend - begin);
  html += head;
  // With no NUL after the head the content is empty and the element closes itself, e.g. "<br/>\n".
  const char* content = headend < end ? headend + 1 : end;
  const char* contentend = std::find(content, end, '\0');
  // Example: "a href=x\0hi" at 0 gives "<a href=x>hi</a>\n". The closing tag takes only the head's
  // leading ASCII letters and digits.
  if (content == contentend) return html + "/>\n";
  qsizetype name = 0;
  while (name < head.size() && IsAsciiAlnum(head[name])) ++name;
  html += '>';
  html.append(content, contentend - content);
  html += "</";
  html += head.left(name);
  html += ">\n";
  return html;
}

// Style and desktop.

Natural Screen::PixelMetric(Natural code) {
  // Code 1 is the frame width, 2 the scroll bar extent, and any other code the focus frame's
  // horizontal margin.
  QStyle::PixelMetric metric = code == 1   ? QStyle::PM_DefaultFrameWidth
                               : code == 2 ? QStyle::PM_ScrollBarExtent
                                           : QStyle::PM_FocusFrameHMargin;
  return Unsigned(QApplication::style()->pixelMetric(metric));
}

Natural Screen::PaletteColor(Natural code) {
  QPalette palette = QApplication::palette();
  // Code 1001 reads the style's grid line colour, given the current palette through the option.
  if (code == 1001) {
    QStyleOption option;
    option.palette = palette;
    return Natural(QApplication::style()->styleHint(QStyle::SH_Table_GridLineColor, &option)) & 0xFFFFFF;
  }
  // Qt 6.4's roles, WindowText (code 1) to PlaceholderText (code 21).
  if (code < 1 || code > 21) return 0;
  // Codes 19 and 20 read the inactive group; the rest read the active one.
  QPalette::ColorGroup group = code == 19 || code == 20 ? QPalette::Inactive : QPalette::Active;
  // The role is code - 1, and the mask drops alpha so only RGB is returned.
  return Natural(palette.color(group, QPalette::ColorRole(code - 1)).rgb()) & 0xFFFFFF;
}

void Screen::Beep() { QApplication::beep(); }

void Screen::EnterWhatsThis() {
  // The mode is entered first, so the refreshes see IsInWhatsThisMode true.
  QWhatsThis::enterWhatsThisMode();
  // A refresh may add or remove one: each runs from a copy.
  std::vector<void (*)()> refreshes = WhatsThisRefreshes();
  for (void (*refresh)() : refreshes) refresh();
}

bool Screen::IsInWhatsThisMode() { return QWhatsThis::inWhatsThisMode(); }

void Screen::AddWhatsThisRefresh(void (*refresh)()) {
  std::vector<void (*)()>& refreshes = WhatsThisRefreshes();
  // A function already listed is ignored, so it runs once per entry.
  if (std::find(refreshes.begin(), refreshes.end(), refresh) == refreshes.end()) refreshes.push_back(refresh);
}

void Screen::RemoveWhatsThisRefresh(void (*refresh)()) {
  std::vector<void (*)()>& refreshes = WhatsThisRefreshes();
  // Removes every match; an absent function is a no-op.
  refreshes.erase(std::remove(refreshes.begin(), refreshes.end(), refresh), refreshes.end());
}

String Screen::ExtensionDescription(const String&) { return String(); }

Key Screen_TranslateMouse(int code, const QMouseEvent* event) {
  QPointF position = event->position();
  Qt::KeyboardModifiers modifiers = event->modifiers();
  // Right is 2 and middle is 3. Left, any other button and no button (a move) all give 1.
  int button = event->button() == Qt::RightButton ? 2 : event->button() == Qt::MiddleButton ? 3 : 1;
  return Key(code, int(std::lround(position.x())), int(std::lround(position.y())),
             modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier),
             modifiers.testFlag(Qt::AltModifier), button);
}

// Dialogs.

void Screen::InputFileName(bool existing, bool multiple, const QString& caption, const QString& directory,
                           const QString& filters, const QString& defaultfilter, const QString& identifier) {
  // The selected filter starts as the default; the choice the dialog writes back is not used
  // afterwards.
  QString selected = defaultfilter;
  QStringList names;
  // The modal bracket surrounds the blocking static dialog, which has no parent.
  GuiShell_EnterModal();
  // Multiple choice applies only to opening; saving always returns one name.
  if (existing && multiple) {
    names = QFileDialog::getOpenFileNames(nullptr, caption, directory, filters, &selected);
  } else {
    QString name = existing ? QFileDialog::getOpenFileName(nullptr, caption, directory, filters, &selected)
                            : QFileDialog::getSaveFileName(nullptr, caption, directory, filters, &selected);
    // An empty name means the dialog was cancelled.
    if (!name.isEmpty()) names << name;
  }
  GuiShell_LeaveModal();
  if (names.isEmpty()) return;
  std::string joined = JoinNames(names);
  // Nothing is reported on cancel, or when the first name alone exceeds the limit.
  if (joined.empty()) return;
  GuiShell_FileDialogCompleted(identifier.toUtf8().toStdString(), joined);
}

void Screen::InputSignature(std::string_view identifier, std::string_view file, Natural width, Natural height,
                            Natural flags) {
  // Queued like the file dialog: the strings are decoded from UTF-8 now, and the sizes and flags
  // are passed as uint.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), "DelayedInputSignature", Qt::QueuedConnection,
      Q_ARG(QString, QString::fromUtf8(identifier.data(), qsizetype(identifier.size()))),
      Q_ARG(QString, QString::fromUtf8(file.data(), qsizetype(file.size()))), Q_ARG(uint, width),
      Q_ARG(uint, height), Q_ARG(uint, flags));
}

// Rich-text images.

QVariant Screen_LoadImageResource(const QUrl& url) {
  AutoUnlocker<String> frame;
  // The URL text becomes Latin-1, so a character outside it turns into '?' and names no section.
  QByteArray latin = url.toString().toLatin1();
  String name(latin.constData(), uint32_t(latin.size()));
  Natural n = GuiShell_ImageSectionCount(name);
  if (n == 0) return QVariant();
  QByteArray image;
  // Sections are numbered from 1 and joined in order into one image file.
  for (Natural s = 1; s <= n; ++s) {
    String section = GuiShell_ImageSectionContent(name, s);
    // A section without its value yet reads empty: the image waits for it.
    if (section.IsEmpty()) return QVariant();
    image.append(section.Str(), qsizetype(section.Length()));
  }
  return image;
}

// Any type other than an image gives a null variant, so no other resource is loaded.
QVariant Screen_TextDocument::loadResource(int type, const QUrl& url) {
  // Only the program's images: Qt's own loader would read any local file
  // the text names, and such text can come from a server.
  if (type == QTextDocument::ImageResource) return Screen_ImageOrBlank(Screen_LoadImageResource(url));
  return QVariant();
}

QByteArray Screen_Png(const QImage& image) {
  QByteArray png;
  // A null image gives empty bytes.
  if (image.isNull()) return png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

QVariant Screen_ImageOrBlank(const QVariant& bytes) {
  // Empty or undecodable bytes, including a missing image, become a 1×1 transparent image, so the
  // layout still has something to place.
  QImage image = QImage::fromData(bytes.toByteArray());
  if (image.isNull()) {
    image = QImage(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
  }
  return image;
}
