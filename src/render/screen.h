// The screen services: everything of the desktop that is not a widget. Font
// translation and text metrics (screen and printer), the program's tagged
// strings as HTML, style metrics and palette colours, the what's-this mode,
// the bell, the file and signature dialogs, and the images rich text names.
// None of it runs in a windowless run: there the built-ins keep their fixed
// answers (runtime/screenhk.h) and the facade its own.
#pragma once

#include <QByteArray>
#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QTextDocument>
#include <QVariant>
#include <cstdint>
#include <string_view>

#include "type/natural.h"
#include "type/strings_.h"

class Font;
class Frame;
class Key;
class QMouseEvent;
class QPaintDevice;
class QPrinter;
class QUrl;

class Screen {
 public:
  // Module hooks. Setup and the mode changes do nothing; Shutdown ends an
  // open print job (its file is complete), closes a preview dialog and
  // deletes the printers.
  static void Setup();
  static void Shutdown();
  static void FastMode();
  static void SlowMode();
  // The built-ins reach these services from now on (runtime/screenhk.h, and
  // the clipboard's and cursor's): a widget application exists. The
  // application object calls it once.
  static void InstallHooks();

  // Fonts and text metrics, in pixels; "Screen" measures with the screen
  // translation on the screen, "Printer" with the printer translation on the
  // current printer.
  static Natural ScreenFontHeight(const Font& font);
  static Natural ScreenFontWidth(const Font& font);  // thousandths of a pixel
  static Natural PrinterFontHeight(const Font& font);
  static Natural PrinterFontWidth(const Font& font);
  static Natural ScreenTextWidth(const Font& font, const String& text);
  static Natural PrinterTextWidth(const Font& font, const String& text);
  // A font description, a NUL and a text (maybe tagged), wrapped to width:
  // its height; 0 without the NUL.
  static Natural ScreenTextHeight(const String& fontandtext, Natural width);
  static Natural PrinterTextHeight(const String& fontandtext, Natural width);
  // The same text shortened at the right with an ellipsis to fit width; an
  // empty string without the NUL.
  static String ElideText(const String& fontandtext, Natural width);

  // Tagged strings: an element head (name and attributes), a NUL and its
  // content up to the next NUL. IsTag: a NUL lies at or after p.
  static bool IsTag(const String& s, uint32_t p);
  // The HTML element of the tagged string at p, ended by a line feed.
  static QByteArray ConstructTag(const String& s, uint32_t p);

  // Style and desktop. PixelMetric: 1 the frame width, 2 the scroll-bar
  // extent, else the focus frame's margin. PaletteColor: 0xRRGGBB of the
  // table grid (1001) or of palette role code - 1 (codes 1 to 21), else 0.
  static Natural PixelMetric(Natural code);
  static Natural PaletteColor(Natural code);
  static void Beep();
  // Enters the what's-this mode, then lets every registered module refresh
  // itself, so that controls and menus fetch their help texts.
  static void EnterWhatsThis();
  static bool IsInWhatsThisMode();
  // The modules that refresh on entering what's-this mode (each once).
  static void AddWhatsThisRefresh(void (*refresh)());
  static void RemoveWhatsThisRefresh(void (*refresh)());
  // No description on this platform: empty.
  static String ExtensionDescription(const String& extension);

  // The file dialog, modal and outside any step (the application object's
  // queued slot calls it): a non-empty choice goes to the program with the
  // identifier, several names joined by single NUL bytes.
  static void InputFileName(bool existing, bool multiple, const QString& caption, const QString& directory,
                            const QString& filters, const QString& defaultfilter, const QString& identifier);
  // Queues the application object's signature input.
  static void InputSignature(std::string_view identifier, std::string_view file, Natural width,
                             Natural height, Natural flags);

  // ---------------------------------------------------------------------
  // Clipboard, cursors and images (screen_clip.cpp, screen_cursor.cpp, screen_image.cpp)
  // ---------------------------------------------------------------------
  // Re-reads the system clipboard (not the selection) into the two buffers
  // the program reads: its image as PNG, its text as UTF-8; then asks every
  // system value column for a fresh start.
  static void UpdateClipboard();
  static bool HasClipboardText();
  static bool HasClipboardImage();
  // The first 32,768 bytes of the text.
  static String GetTextFromClipboard();
  // The image in pages of 32,768 bytes: their count, and one page (empty
  // past the last).
  static unsigned ClipboardImagePageSize();
  static String GetImageFromClipboard(unsigned page);
  // Replace or extend the clipboard: the bytes before the first NUL are the
  // text, those after it the HTML; without a NUL, text alone.
  static void PutToClipboard(std::string_view bytes);
  static void AppendToClipboard(std::string_view bytes);

  // ---------------------------------------------------------------------
  // Printing and preview (screen_print.cpp)
  // ---------------------------------------------------------------------
  // A print job is open: the pages drawn go to the printer.
  static bool IsPrinterMode();
  // Starts a print job: with preview a preview dialog (native printer for an
  // empty name, else the PDF printer; the name is no file); without, the
  // print dialog for an empty name, else PDF output into the named file.
  // Ignored in printer mode and while a preview dialog is open.
  static void PrinterMode(std::string_view name, bool preview);
  // Ends the print job, and a preview request being served.
  static void ScreenMode();
  // The dialogs PrinterMode queues, run from the event loop.
  static void OpenPrintDialog();
  static void OpenPreview();
  // The preview dialog asks for its pages on its printer: the job begins on
  // it (the shell then lets the program draw). The dialog was closed.
  static void PreviewRequested(QPrinter* printer);
  static void PreviewFinished();
  // 0 no preview dialog, 1 one is open, 2 its pages are being drawn.
  static Natural PreviewStatus();
  // The page-setup dialog for the native printer, modal.
  static void PageSetup();
  // A new frame on the printer in printer mode, else a frame that discards
  // everything; the caller deletes it (the job goes on).
  static Frame* GetPrinterWindow();
  // The printable page rectangle in printer pixels, as last measured.
  static int32_t PrinterWidth();
  static int32_t PrinterHeight();
  // The native printer's margins in 1/2400 inch, as last read.
  static Natural PrinterLeftMargin();
  static Natural PrinterRightMargin();
  static Natural PrinterTopMargin();
  static Natural PrinterBottomMargin();
  // The margins the program asks for, in 1/2400 inch (0: the printer's own).
  static void SetLeftMargin(Natural margin);
  static void SetRightMargin(Natural margin);
  static void SetTopMargin(Natural margin);
  static void SetBottomMargin(Natural margin);

  // The wait cursor on or off, over the program's own cursor.
  static void SetBusy(bool busy);
  // The program's cursor (a cursor file's name) over the whole application,
  // shown once busy ends; and its removal.
  static void SetOverrideCursor(std::string_view name);
  static void ClearOverrideCursor();
};

// The font of a description, from the screen's or the printer's cache.
QFont Screen_TranslateFont(bool screen, const Font& font);
// Metrics of a font on a device (null: the screen).
QFontMetrics Screen_FontMetrics(const QFont& font, QPaintDevice* device);
QFontMetricsF Screen_FontMetricsF(const QFont& font, QPaintDevice* device);
int Screen_StringWidth(const QFontMetrics& metrics, const QString& text);
int Screen_StringWidth(const QFontMetricsF& metrics, QChar c);  // truncated
// The point size of the empty description on screen: the size the HTML
// layouts are laid out at.
qreal Screen_DefaultPointSize();
// How much larger than defaultsize the font is; 1 when either has no point
// size (a pixel-sized font).
qreal Screen_SizeRatio(const QFont& font, qreal defaultsize);
// Line height plus leading.
int Screen_FontHeight(const QFont& font, QPaintDevice* device);
// The whole pixels the letter x advances, times 1000.
int Screen_FontWidth(const QFont& font, QPaintDevice* device);
// Width of a plain or tagged text.
int Screen_TextWidth(const QFont& font, const String& text, QPaintDevice* device);
// Height of a font-and-text string wrapped to width; 0 without a NUL.
int Screen_TextHeight(bool screen, const String& fontandtext, Natural width, QPaintDevice* device);
// A mouse event as a key of that code: position rounded, modifiers, button
// 2 right, 3 middle, else 1.
Key Screen_TranslateMouse(int code, const QMouseEvent* event);
// An image the program's image sections hold, named by the url; invalid
// when it has none or a section has no value yet.
QVariant Screen_LoadImageResource(const QUrl& url);
// The wake-up class of the printer's system columns (size, margins and
// preview status).
constexpr int32_t SCREEN_PRINTERCLASS = -2;
// The native printer, or the current one (the preview dialog's while its
// pages are drawn, else the native one in native mode, else the PDF one);
// made on first use. Margins the program asked for become the printer's,
// unless it is printing.
QPrinter* Screen_GetPrinter(bool native);
// The printer's paint rectangle in pixels at its resolution.
QRect Screen_PageRect(QPrinter& printer);
// Begins the print job on the printer when accepted: printer mode, error
// code 0 and the page size; else (or when it cannot begin) error code 999.
void Screen_PrinterMode(bool accepted, QPrinter& printer);
// At shut-down, before the printers go: an open print job ends (its
// document complete) and a preview dialog is deleted; then the printers and
// the state of a fresh run.
void Screen_ShutdownPrinting();
// The shell's print preview calls reach the screen from now on.
void Screen_InstallPrintHooks();

// An image resource for a document: the decoded bytes, or a blank pixel
// when they are missing or do not decode, since Qt's image layout reads the
// named file itself when it gets no picture.
QVariant Screen_ImageOrBlank(const QVariant& bytes);
// The image as PNG bytes (default quality); empty for a null image.
QByteArray Screen_Png(const QImage& image);

// Every HTML layout of the presentation: images come from the program's
// image sections, and nothing else is loaded (no file, no style sheet).
class Screen_TextDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int type, const QUrl& url) override;
};

// ---------------------------------------------------------------------
// Clipboard, cursors and images (screen_clip.cpp, screen_cursor.cpp, screen_image.cpp)
// ---------------------------------------------------------------------

// A run without a widget application object ("BLIND", a tool's core
// application) touches no Qt GUI class: the clipboard and the cursors do
// nothing there.
bool Screen_Windowless();

// Installs the clipboard built-ins' hooks (runtime/cliphook.h) and the
// override cursor's settings hook (a widget application exists); and
// removes them.
void Screen_InstallServiceHooks();
void Screen_RemoveServiceHooks();

// The cursor of a cursor file, decoded once per distinct content; the arrow
// when the file cannot be read or is malformed (with a warning).
QCursor Screen_GetCursor(std::string_view name);

// The picture of image data (any format Qt reads; SVG with the standard
// prologue at width x height; "TEXT" and a label; "SP_LineEditClearButton"),
// decoded once per distinct (data, size); null when it cannot be decoded.
QPixmap Screen_GetImage0(const QByteArray& data, unsigned width, unsigned height);
QPixmap Screen_GetImage(const String& data);
