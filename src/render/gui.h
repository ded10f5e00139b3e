// The GUI facade: every input event of an on-screen instance reaches the
// program's methods through it, at once or, when that cannot be, from the
// queue of failed events that later steps retry in arrival order for up to
// 60000 ms. Besides it keeps the busy state, turns a clicked what's-this
// link into a remote invocation and is the thin face of the screen's text
// metrics and of the display's built-in operations. Without a display
// (no widget application object) everything answers fixed values or does
// nothing.
#pragma once

#include <cstddef>
#include <string_view>

#include "type/natural.h"
#include "type/recno.h"
#include "type/strings_.h"

class Font;
class Key;
class Pane;
class QByteArray;
class QEvent;
class Visual_Foundry;
class Visual_Instance;

class Gui {
 public:
  // How long a queued event is retried before its last attempt (ms).
  static constexpr Natural GIVEUP = 60000;

  // Hands an event to the foundry at once, or queues it: while another is
  // being consumed, while older events wait or postponed processing is on
  // (storefailed only), or when it failed (storefailed only; otherwise it is
  // dropped). instance may be null: any instance of the record.
  static void ProcessVisual(Visual_Foundry& foundry, Visual_Instance* instance, const Recno_Ref& record,
                            const Key& key, bool storefailed);
  // Appends an event to the queue without trying it.
  static void PostponeVisual(Visual_Foundry& foundry, Visual_Instance* instance, const Recno_Ref& record,
                             const Key& key, bool callback);
  // Retries the queued events in order while the run is picturing; with
  // nocallbacks it stops at an event that last failed as a waiting callback.
  // Past the give-up time, or after an escape, each gets a last attempt and
  // leaves the queue. True when one succeeded.
  static bool Step(bool nocallbacks);
  // The user pressed Escape: true when events were queued; they are then
  // given up at the next step.
  static bool CancelFailedEvents();
  // An event is being consumed (the main loop runs no step meanwhile).
  static bool InConsume();
  // Brackets a stretch in which new events must queue; nestable.
  static void StartPostponedProcess();
  static void StopPostponedProcess();
  // The program declares itself busy; the wait cursor shows while it is or
  // while events wait.
  static void SetBusy(bool busy);
  // Shows the wait cursor as the facade's state wants it (the commit clears
  // it at its end).
  static void UpdateBusy();
  // Around a commit: the queued events' records are saved, and read back.
  static void Flush();
  static void AfterFlush();
  // Shut-down: the queue and the state go.
  static void Shutdown();
  // Set-up: the screen's set-up with a display; the built-ins' metrics and
  // operations are connected.
  static void Setup();

  // No widget application object: a windowless run or a tool.
  static bool Windowless();
  // Queued events (for tests and statistics).
  static size_t FailedEvents();

  // Text metrics on the screen and on the printer; windowless 1, 1, the
  // text's length in bytes, 0. The height's spec is a font description, a
  // NUL byte and the text, wrapped to width.
  static Natural ScreenFontHeight(const Font& font);
  static Natural ScreenFontWidth(const Font& font);
  static Natural ScreenTextWidth(const Font& font, const String& text);
  static Natural ScreenTextHeight(const String& spec, Natural width);
  static Natural PrinterFontHeight(const Font& font);
  static Natural PrinterFontWidth(const Font& font);
  static Natural PrinterTextWidth(const Font& font, const String& text);
  static Natural PrinterTextHeight(const String& spec, Natural width);
  // A beep; nothing without a display.
  static void UnsuccessfulAction();

  // The display's built-in operations; nothing without a display.
  static void Start(const Recno_Ref& window, Natural x, Natural y, Natural width, Natural height,
                    Natural state);
  static void Stop(const Recno_Ref& window);
  static void Focus(const Recno_Ref& control);
  static void ToolTip(const Recno_Ref& control, Natural x, Natural y, const String& text);

  // Printing (render/gui_print.cpp); nothing without a display, where no
  // printer is made. Print draws the tree on the printer's frame page by
  // page (the root's page count, at least 1), skipping the pages outside the
  // chosen range; outside printer mode the frame discards everything.
  static void Print(Pane& root);
  // The print dialog; a preview of the native or of the PDF printer; PDF
  // output into the named file; back to the screen, every startable
  // restarted.
  static void PrinterMode();
  static void PreviewMode();
  static void PdfPreviewMode();
  static void PrinterMode2(std::string_view name);
  static void ScreenMode();
  // Queues the page-setup dialog (the application object's slot runs
  // DelayedPageSetup from the event loop).
  static void PageSetup();
  static void DelayedPageSetup();
  // Copies the screen's printer size and refreshes the printer's system
  // columns and every startable.
  static void UpdateSize();
  // The printer size as last copied (0 without a display).
  static Natural PrinterWidth();
  static Natural PrinterHeight();
  // The application's margin settings, in 1/2400 inch.
  static void SetLeftMargin(Natural margin);
  static void SetRightMargin(Natural margin);
  static void SetTopMargin(Natural margin);
  static void SetBottomMargin(Natural margin);

  // A what's-this link was clicked (Qt's event type 118): the program gets
  // "FOLLOW", NUL, the link fully encoded, NUL. A null event or an empty
  // link does nothing.
  static void HandleWhatsThisClick(QEvent* event);
  // The program follows a link: "FOLLOW", NUL, the link's bytes, NUL.
  static void FollowLink(const QByteArray& link);
};

// The printer's built-ins and system columns, and (with a display) the
// application's margin settings, reach the facade from now on; and no
// longer.
void Gui_InstallPrintHooks();
void Gui_RemovePrintHooks();
