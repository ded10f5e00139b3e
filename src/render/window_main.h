// The main window: a QMainWindow with a control tree as its content, a menu
// bar, tool bars, status-bar controls, a tool-bar context menu, idle
// timers, the close check with close-all and the close message, the colour
// dialog and the "F12" prompt for application links; the position and size
// segments of the window views and the opening statistics.
#pragma once

#include <QColor>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <vector>

#include "render/window_inst.h"

// The Qt side: the slots the event loop calls.
class Window_MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  Window_MainWindow(QWidget* parent, Qt::WindowFlags flags);

 public Q_SLOTS:
  virtual void TimeOut() = 0;
  virtual void DelayedClose(QString key) = 0;
  virtual void DelayedGetColor(QColor initial, QString title) = 0;
  virtual void F12Activated() = 0;
};

class Window_MainWindowInstance : public Window_MainWindow, public Window_Instance {
 public:
  Window_MainWindowInstance(const Recno_Ref& record, QWidget* parent, Natural width, Natural height, Natural x,
                            Natural y, Natural state);
  ~Window_MainWindowInstance() override;

  // ------------------------------------------------ window kind

  Control_Instance* Content() override { return content; }
  QWidget* Widget() override { return this; }
  bool CanDelayClose() override { return true; }
  void AboutToShow() override;
  void VisibleUpdate() override;
  void HiddenUpdate() override;
  Window_MainWindowInstance* ToMainWindow() override { return this; }
  // The segment ids go (made anew when next read); the record is read back.
  void AfterFlush() override;

  // ------------------------------------------------ slots

  void TimeOut() override;
  void DelayedClose(QString key) override;
  void DelayedGetColor(QColor initial, QString title) override;
  void F12Activated() override;

  // The close check: close-all, then the close message; false when the
  // program aborted the close.
  bool CanClose();

  // ------------------------------------------------ views

  // The running computation depends on the position or size segment of
  // the window (the common one without main window).
  static void ReadPosition(Window_MainWindowInstance* window);
  static void ReadSize(Window_MainWindowInstance* window);
  static void ResetCommonSegments();
  // The shut-down line with the opening counters.
  static void WriteStatistics();

  std::vector<int> timers;             // idle timers in creation order
  Control_Instance* content = nullptr;  // the central control tree
  bool processescape = false;          // no menu bar: Escape closes
  Depend_PrimarySegment posprimary = 0;
  Depend_PrimarySegment sizeprimary = 0;
  Natural createnow2 = 0;

  static Depend_PrimarySegment commonposprimary;
  static Depend_PrimarySegment commonsizeprimary;
  static uint32_t opened_before4s;
  static uint32_t opened_between4and8s;
  static uint32_t opened_between8and12s;
  static uint32_t opened_after12s;
  static uint32_t opened_pending;

 protected:
  QMenu* createPopupMenu() override;
  void keyPressEvent(QKeyEvent* event) override;
  void customEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
};

// Opens a main window for the record (Window::Create's main kind).
Window_Instance* Window_CreateMainWindow(const Recno_Ref& window, QWidget* parent, Natural width,
                                         Natural height, Natural x, Natural y, Natural state);

// The seams of the "F12" prompt: the question asked (the input dialog by
// default) and the beep for an answer that is no application link. Tests
// install their own; null restores the default.
using Window_AskUrl = QString (*)(QWidget* parent, bool* accepted);
using Window_Beep = void (*)();
void Window_SetF12Seams(Window_AskUrl ask, Window_Beep beep);
// The line-edit branch of the "F12" prompt: a focused line-edit control
// with a completer takes the link itself (true). The text controls install
// it; none by default.
using Window_UrlToLineEdit = bool (*)(QWidget* focus, const QByteArray& url);
void Window_SetUrlToLineEdit(Window_UrlToLineEdit hook);
