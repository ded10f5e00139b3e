// The GUI facade: the dispatch of input events with the queue of failed
// events, its give-up and escape, the busy state, what's-this links, the
// text metrics and the display's built-in operations.
#include "render/gui.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QUrl>
#include <QWhatsThisClickedEvent>
#include <deque>
#include <memory>
#include <string>

#include "error/errors.h"
#include "render/control.h"
#include "render/font.h"
#include "render/gui_shell.h"
#include "render/key.h"
#include "render/screen.h"
#include "render/visual.h"
#include "render/window.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"
#include "runtime/sysops.h"
#include "runtime/systabs.h"
#include "type/recnolock.h"
#include "util/alarm.h"
#include "util/autounlo.h"

namespace {

const char SOURCE[] = "render/gui";

// One failed event: the foundry that is to consume it, the instance that
// sent it (null: any instance of the record; only ever compared), the record
// (kept across commits), the key, and whether its last attempt failed as a
// callback that had to wait.
struct Gui_Entry {
  Visual_Foundry* foundry;
  Visual_Instance* instance;
  Recno_Locker recno;
  Key key;
  bool callback;

  Gui_Entry(Visual_Foundry& f, Visual_Instance* i, const Recno_Ref& r, const Key& k, bool c)
      : foundry(&f), instance(i), recno(r), key(k), callback(c) {}
};

std::deque<std::unique_ptr<Gui_Entry>> Gui_failedvisuals;
// When the first entry entered an empty queue.
Natural Gui_failedtimeout = 0;
// The user escaped: the next step gives the queued events up. Cleared when
// an entry enters an empty queue.
bool Gui_cancelled = false;
bool Gui_in_consume = false;
Natural Gui_postponedprocess = 0;
bool Gui_isbusy = false;

// The hooks of the built-ins: the font description parsed, then measured.
Natural FontHeightOf(const String& spec, bool printer) {
  Font font(spec);
  return printer ? Gui::PrinterFontHeight(font) : Gui::ScreenFontHeight(font);
}
Natural FontWidthOf(const String& spec, bool printer) {
  Font font(spec);
  return printer ? Gui::PrinterFontWidth(font) : Gui::ScreenFontWidth(font);
}
Natural TextWidthOf(const String& spec, const String& text, bool printer) {
  Font font(spec);
  return printer ? Gui::PrinterTextWidth(font, text) : Gui::ScreenTextWidth(font, text);
}
Natural TextHeightOf(const String& spec, Natural width, bool printer) {
  return printer ? Gui::PrinterTextHeight(spec, width) : Gui::ScreenTextHeight(spec, width);
}

}  // namespace

void Visual_Instance::Process(const Key& key, bool storefailed) {
  AutoUnlocker<String> frame;
  Gui::ProcessVisual(Foundry(), this, GetRecno(), key, storefailed);
}

bool Gui::Windowless() { return !qobject_cast<QApplication*>(QCoreApplication::instance()); }

size_t Gui::FailedEvents() { return Gui_failedvisuals.size(); }

void Gui::ProcessVisual(Visual_Foundry& foundry, Visual_Instance* instance, const Recno_Ref& shown,
                        const Key& key, bool storefailed) {
  // The consumer may delete the instance that holds the record.
  Recno_Ref record = shown;
  // A consumer may spin a nested event loop: what arrives then waits.
  if (Gui_in_consume) {
    if (storefailed) PostponeVisual(foundry, instance, record, key, false);
    return;
  }
  // An event never overtakes an older one.
  if (storefailed && (Gui_postponedprocess > 0 || !Gui_failedvisuals.empty())) {
    PostponeVisual(foundry, instance, record, key, false);
    return;
  }
  Gui_in_consume = true;
  bool consumed = foundry.Consume(instance, record, key, !storefailed);
  Gui_in_consume = false;
  if (consumed) return;
  bool callback = MethodRunTime_Executor::WasCallback();
  if (storefailed) PostponeVisual(foundry, instance, record, key, callback);
}

void Gui::PostponeVisual(Visual_Foundry& foundry, Visual_Instance* instance, const Recno_Ref& record,
                         const Key& key, bool callback) {
  if (Gui_failedvisuals.empty()) {
    Gui_failedtimeout = Alarm::Now2();
    Gui_cancelled = false;
  }
  Gui_failedvisuals.push_back(std::make_unique<Gui_Entry>(foundry, instance, record, key, callback));
  UpdateBusy();
}

bool Gui::Step(bool nocallbacks) {
  if (Gui_failedvisuals.empty()) return false;
  bool timedout = Gui_cancelled || Natural(Alarm::Now2() - Gui_failedtimeout) > Gui::GIVEUP;
  bool result = false;
  while (!Gui_failedvisuals.empty() && GuiShell_Picturing()) {
    if (nocallbacks && Gui_failedvisuals.front()->callback) break;
    std::unique_ptr<Gui_Entry> entry = std::move(Gui_failedvisuals.front());
    Gui_failedvisuals.pop_front();
    bool consumed = entry->foundry->Consume(entry->instance, entry->recno.recno, entry->key, timedout);
    if (consumed || timedout) {
      UpdateBusy();
      if (!consumed) {
        UnsuccessfulAction();
        WriteWarning("Action canceled by timeout");
      } else {
        result = true;
      }
      continue;
    }
    entry->callback = MethodRunTime_Executor::WasCallback();
    Gui_failedvisuals.push_front(std::move(entry));
    break;
  }
  return result;
}

bool Gui::CancelFailedEvents() {
  if (Gui_failedvisuals.empty()) return false;
  Gui_cancelled = true;
  UnsuccessfulAction();
  WriteWarning("Actions canceled by user escape");
  return true;
}

bool Gui::InConsume() { return Gui_in_consume; }

void Gui::StartPostponedProcess() { ++Gui_postponedprocess; }

void Gui::StopPostponedProcess() {
  if (Gui_postponedprocess == 0) AssertFail(ERROR_INTERNAL, SOURCE, 150);
  --Gui_postponedprocess;
}

void Gui::SetBusy(bool busy) {
  Gui_isbusy = busy;
  UpdateBusy();
}

void Gui::UpdateBusy() {
  if (Windowless()) return;
  Screen::SetBusy(Gui_isbusy || !Gui_failedvisuals.empty());
}

// A commit empties the general pool: the records wait in their disk form.
void Gui::Flush() {
  for (std::unique_ptr<Gui_Entry>& entry : Gui_failedvisuals)
    if (!entry->recno.issaved) entry->recno.Save();
}

void Gui::AfterFlush() {
  UpdateSize();
  for (std::unique_ptr<Gui_Entry>& entry : Gui_failedvisuals)
    if (entry->recno.issaved) entry->recno.Restore(entry->foundry->Holder());
}

void Gui::Setup() {
  SystemColumn_metrics = {FontHeightOf, FontWidthOf, TextWidthOf, TextHeightOf};
  SystemMethod_displayhooks = {Gui::Start, Gui::Stop, Gui::Focus, Gui::ToolTip, Gui::UnsuccessfulAction};
  Gui_InstallPrintHooks();
  if (Windowless()) return;
  Screen::Setup();
  UpdateSize();
}

void Gui::Shutdown() {
  Gui_failedvisuals.clear();
  Gui_failedtimeout = 0;
  Gui_cancelled = false;
  Gui_postponedprocess = 0;
  Gui_isbusy = false;
  SystemColumn_metrics = SystemColumn_Metrics::Defaults();
  SystemMethod_displayhooks = SystemMethod_DisplayHooks();
  Gui_RemovePrintHooks();
}

Natural Gui::ScreenFontHeight(const Font& font) { return Windowless() ? 1 : Screen::ScreenFontHeight(font); }
Natural Gui::ScreenFontWidth(const Font& font) { return Windowless() ? 1 : Screen::ScreenFontWidth(font); }
Natural Gui::ScreenTextWidth(const Font& font, const String& text) {
  return Windowless() ? text.Length() : Screen::ScreenTextWidth(font, text);
}
Natural Gui::ScreenTextHeight(const String& spec, Natural width) {
  return Windowless() ? 0 : Screen::ScreenTextHeight(spec, width);
}
Natural Gui::PrinterFontHeight(const Font& font) { return Windowless() ? 1 : Screen::PrinterFontHeight(font); }
Natural Gui::PrinterFontWidth(const Font& font) { return Windowless() ? 1 : Screen::PrinterFontWidth(font); }
Natural Gui::PrinterTextWidth(const Font& font, const String& text) {
  return Windowless() ? text.Length() : Screen::PrinterTextWidth(font, text);
}
Natural Gui::PrinterTextHeight(const String& spec, Natural width) {
  return Windowless() ? 0 : Screen::PrinterTextHeight(spec, width);
}

void Gui::UnsuccessfulAction() {
  if (!Windowless()) Screen::Beep();
}

void Gui::Start(const Recno_Ref& window, Natural x, Natural y, Natural width, Natural height, Natural state) {
  if (!Windowless()) Window::Create(window, x, y, width, height, state, nullptr);
}
void Gui::Stop(const Recno_Ref& window) {
  if (!Windowless()) Window::Delete(window);
}

void Gui::Focus(const Recno_Ref& control) {
  if (!Windowless()) Control::Focus(control);
}
void Gui::ToolTip(const Recno_Ref& control, Natural x, Natural y, const String& text) {
  if (!Windowless()) Control::ShowToolTip(control, x, y, text);
}

void Gui::HandleWhatsThisClick(QEvent* event) {
  if (!event || event->type() != QEvent::WhatsThisClicked) return;
  QString link = static_cast<QWhatsThisClickedEvent*>(event)->href();
  if (link.isEmpty()) return;
  FollowLink(QUrl(link, QUrl::TolerantMode).toEncoded(QUrl::FullyEncoded));
}

void Gui::FollowLink(const QByteArray& link) {
  std::string parameters = "FOLLOW";
  parameters += '\0';
  parameters.append(link.constData(), size_t(link.size()));
  parameters += '\0';
  GuiShell_RemoteInvoke(parameters);
}
