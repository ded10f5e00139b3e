// The message box: its buttons by flags, the texts it reads, and the keys
// its buttons and its close send.
#include "render/window_message.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>
#include <array>

#include "render/control_q.h"
#include "render/key.h"
#include "render/window_dialog.h"
#include "render/window_state.h"
#include "util/timer.h"

namespace {

struct MessageButton {
  uint32_t flag;
  QMessageBox::StandardButton button;
};

// In the order they are added and read.
constexpr std::array<MessageButton, 5> MESSAGEBUTTONS = {{
    {WINDOW_OK, QMessageBox::Ok},
    {WINDOW_CANCEL, QMessageBox::Cancel},
    {WINDOW_YES, QMessageBox::Yes},
    {WINDOW_NO, QMessageBox::No},
    {WINDOW_YESTOALL, QMessageBox::YesToAll},
}};

Key MessageKey(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok:
      return Key(Key::ENTER, false, false, false);
    case QMessageBox::Yes:
      return Key(static_cast<unsigned char>('Y'));
    case QMessageBox::YesToAll:
      return Key(static_cast<unsigned char>('A'));
    case QMessageBox::No:
      return Key(static_cast<unsigned char>('N'));
    case QMessageBox::Cancel:
      return Key(Key::ESCAPE, false, false, false);
    default:
      return Key(static_cast<unsigned char>('?'));
  }
}

}  // namespace

Window_MessageBoxInstance::Window_MessageBoxInstance(const Recno_Ref& record, QWidget* parent)
    : Window_MessageBox(parent), Window_Instance(record) {
  const uint32_t flags = Window_Flags(record);
  setWindowModality(Qt::WindowModal);
  setIcon(flags & WINDOW_INFORMATION ? QMessageBox::Information : QMessageBox::Warning);
  // Yes is added after Ok, so it is the default when both are there.
  for (const MessageButton& b : MESSAGEBUTTONS) {
    if (!(flags & b.flag)) continue;
    QPushButton* button = addButton(b.button);
    if (b.flag == WINDOW_OK || b.flag == WINDOW_YES) setDefaultButton(button);
  }
  connect(this, &QMessageBox::buttonClicked, this, &Window_MessageBox::buttonClickEvent);
  auto* timeout = new QTimer(this);
  timeout->setObjectName(TIMEOUTNAME);
  timeout->setSingleShot(true);
  connect(timeout, &QTimer::timeout, this, &Window_MessageBox::TimeOut);
  timeout->start(TIMEOUT);
}

Window_MessageBoxInstance::~Window_MessageBoxInstance() { Window_AboutToBeDestroyed(this); }

void Window_MessageBoxInstance::ButtonClicked(QAbstractButton* button) {
  RequestClose(MessageKey(standardButton(button)));
}

void Window_MessageBoxInstance::TimeOut() { MarkTimedOut(); }

void Window_MessageBoxInstance::closeEvent(QCloseEvent* event) {
  QMessageBox::closeEvent(event);
  // A box without an escape button stays open: nothing was closed.
  if (event->isAccepted()) RequestClose(Key(Key::CLOSE, false, false, false));
}

// A text read; false when the time slice went off or the value is still
// pending: the update then changes nothing.
bool Window_MessageBoxInstance::ReadText(ColumnRunTime_Base& column, const Recno_Ref& record, QString& text) {
  const Recno_Level value = GetFor0(column, record);
  if (Timer::IsOff() || value.second.Pending()) return false;
  text = Control_QString(value.first.GetStringOrEmpty());
  return true;
}

void Window_MessageBoxInstance::VisibleUpdate() {
  Window_State& s = Window_state;
  QString text, informative, detailed;
  if (!ReadText(*s.text, GetRecno(), text) || !ReadText(*s.informativetext, GetRecno(), informative)) return;
  if (s.detailedtext && !ReadText(*s.detailedtext, GetRecno(), detailed)) return;
  std::array<QString, MESSAGEBUTTONS.size()> labels;
  if (s.buttontext) {
    const uint32_t flags = Window_Flags(GetRecno());
    for (size_t i = 0; i < MESSAGEBUTTONS.size(); i++) {
      if (!(flags & MESSAGEBUTTONS[i].flag)) continue;
      const Recno_Ref bit = s.natural->CreateNatural(MESSAGEBUTTONS[i].flag);
      if (!ReadText(*s.buttontext, s.buttonpair->CreateBuild(GetRecno(), bit), labels[i])) return;
    }
  }
  for (size_t i = 0; i < MESSAGEBUTTONS.size(); i++)
    if (!labels[i].isEmpty())
      if (QAbstractButton* b = button(MESSAGEBUTTONS[i].button)) b->setText(labels[i]);
  setInformativeText(informative);
  setDetailedText(detailed);
  // A label made while the box shows would appear only at the next turn of
  // the event loop, after the box took its size from the labels it shows:
  // it is shown now, and the main text, set last, sizes the box.
  if (isVisible())
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!child->isWindow() && child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
        child->show();
  setText(text);
  UpdateTitle();
}

Window_Instance* Window_CreateMessageBox(const Recno_Ref& window, QWidget* parent) {
  return new Window_MessageBoxInstance(window, parent);
}
