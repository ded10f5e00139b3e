// The window kinds' base (main window, message box, progress
// dialog): the close protocol that hands every user action on a window to
// "Window_CloseRequested" as a key name, the visibility decision that keeps
// a window hidden while its content waits for data, the first-show
// geometry, the title, and the "Window::Running" segment.
#pragma once

#include <QRect>
#include <QString>
#include <Qt>
#include <cstdint>

#include "events/depend.h"
#include "render/visual.h"

class Control_Instance;
class Key;
class QWidget;
class Window_MainWindowInstance;

class Window_Instance : public Visual_Instance {
 public:
  // Registers in the window foundry; the common running segment, when it
  // was read, is signalled (a window now exists).
  explicit Window_Instance(const Recno_Ref& record);
  // Signals the running segment (unless the application closes
  // prematurely); the foundry unregisters it.
  ~Window_Instance() override;

  // ------------------------------------------------ the kinds' operations

  // The content control (main windows only).
  virtual Control_Instance* Content();
  // The Qt widget the kind is.
  virtual QWidget* Widget() = 0;
  // Closing may wait for the event loop (main windows: the close check
  // runs there).
  virtual bool CanDelayClose() = 0;
  // Right before the widget is first shown.
  virtual void AboutToShow();
  // What only a visible window shows; what a hidden one must know.
  virtual void VisibleUpdate() = 0;
  virtual void HiddenUpdate() = 0;
  virtual Window_MainWindowInstance* ToMainWindow();

  // ------------------------------------------------ the visual instance

  // Runs "Window_CloseRequested" (window, key name); when it ran, or on the
  // last attempt, one request is finished, and the last one postpones the
  // record so that the visibility is decided again.
  bool Consume(const Key& key, bool wontretry) override;
  Window_Instance* ToWindow() override { return this; }
  QWidget* ParentWindow() override;
  // Nothing once deleted; HiddenUpdate, then VisibleUpdate when visible
  // (else when next shown).
  void Update() override;

  // ------------------------------------------------ shared steps

  // Shows or hides the widget by "Window_Hidden", the content's pending
  // state and the time-out; applies the first-show geometry.
  void UpdateVisibility();
  // "[*]" and "Window_Title"; "Window_Style" as the style sheet.
  void UpdateTitle();
  // One more request in flight; the key goes to the facade, queued for
  // retries when it cannot run now.
  void RequestClose(const Key& key);
  // "Gui::Stop": no more updates, the running segment signalled, hidden,
  // the widget deleted by the event loop.
  void MarkDeleted();
  // The opening time-out passed: shown from now on even while pending.
  void MarkTimedOut();

  // "Window::Running": the running computation depends on the record's
  // running segment (this window's, or the common one without window).
  static bool Running(Window_Instance* instance);

  QRect suggestedpos;                                  // null: none, or shown already
  Qt::WindowStates suggestedstate = Qt::WindowActive;  // applied at the first show
  bool deleted = false;                                // "Gui::Stop" ran
  bool needsupdate = false;                            // a visible update waits for the show
  uint32_t pendingcloses = 0;                          // requests not yet finished
  bool timedout = false;                               // the opening time-out passed
  Depend_PrimarySegment runningprimary = 0;            // read by "Window::Running"

  static Depend_PrimarySegment commonrunningprimary;

  // A segment that was read is signalled changed; a read of a segment
  // makes it on first use.
  static void Signal(Depend_PrimarySegment segment);
  static void ReadSegment(Depend_PrimarySegment& segment);

 protected:
  // Sizes, flags and places the widget as the suggested geometry asks.
  void ApplyFirstShowGeometry();
};

// A window about to go: its top-level children move to its own parent,
// keeping their place and visibility.
void Window_AboutToBeDestroyed(QWidget* window);
// The window instance of a record, or null.
Window_Instance* Window_Find(const Recno_Ref& window);
