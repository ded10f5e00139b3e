// Menu instances: a menu's items read from the program and reconciled with
// the shown ones from the back, the creation of an item instance, and the
// popup menu, menu bar and tool bar with their Qt events.
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWhatsThis>
#include <algorithm>
#include <set>

#include "error/errors.h"
#include "render/gui.h"
#include "render/menu.h"
#include "render/menu_state.h"
#include "render/screen.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/timer.h"

namespace {

// At most this many items of a menu are shown.
constexpr Natural MAXITEMS = 500;
// A menu asked to consume a key.
constexpr int CONSUMELINE = 902;

// Gives the record's text as a std::string for the warning message. A null record or a null string
// pointer yields an empty string, and the length comes from the String rather than from a
// terminator.
std::string RecordText(const Recno_Ref& record) {
  AutoUnlocker<String> frame;
  String text = record ? record->ToString() : String();
  return std::string(text.Str() ? text.Str() : "", text.Length());
}

// A popup menu made for an item: the cyclic one shows no items.
Menu_MenuInstance* CreateSubmenu(const Recno_Ref& record, QWidget* parent, Menu_ActionInstance& owner,
                                 bool cyclic) {
  // Owner and cyclic are set before the first read. Then Update on a cyclic submenu returns at
  // once, and HasAncestor, run for the submenu's own items, can climb through owner.
  auto* submenu = new Menu_MenuInstance(record, parent);
  submenu->owner = &owner;
  submenu->cyclic = cyclic;
  submenu->StartUpdateStop();
  return submenu;
}

}  // namespace

// ---------------------------------------------------------------- any menu

Menu_Instance::Menu_Instance(const Recno_Ref& record) : Visual_Instance(*Menu_state.foundry, record) {}

Menu_Instance::~Menu_Instance() = default;

void Menu_Instance::SetVisible(bool) {}
Menu_MenuInstance* Menu_Instance::ToMenu() { return nullptr; }
Menu_ToolBarInstance* Menu_Instance::ToolBar() { return nullptr; }

QWidget* Menu_Instance::ParentWindow() {
  QWidget* parent = Widget()->parentWidget();
  return parent ? parent->window() : nullptr;
}

bool Menu_Instance::Consume(const Key&, bool) { AssertFail(ERROR_INTERNAL, MENU_TAG, CONSUMELINE); }

// Collects the distinct non-null items at positions 1 to the Menu_ItemCount value, capped at
// MAXITEMS, and keeps the first place of a repeated record. For example, a count of 3 with items
// A, B, A gives the list A, B.
void Menu_Instance::Update() {
  if (cyclic) return;
  Menu_State& s = Menu_state;
  const Recno_Ref visible = Get(*s.visible);
  const Recno_Ref count = Get(*s.itemcount);
  const Natural n = std::min(count ? count->GetNatural() : 0, MAXITEMS);
  std::vector<Recno_Ref> items;
  std::set<Recno_Ref, Visual_RecnoOrder> collected;
  for (Natural p = 1; p <= n; p++) {
    Recno_Ref item = Get1(*s.itemat, *s.position, s.natural->CreateNatural(p));
    if (!item || !collected.insert(item).second) continue;
    items.push_back(item);
  }
  // Once the time slice has run out the reads may be partial. They are not applied: the shown
  // items and the visibility stay as they were.
  if (Timer::IsOff()) return;

  // From the back of both lists: an instance stays while its record keeps
  // its place among the kept ones; the anchor is the action the next new
  // one goes before (none: the end).
  std::multiset<Recno_Ref, Visual_RecnoOrder> unprocessed(items.begin(), items.end());
  // Trace with shown A, B, C and wanted A, C, D. D is created at the end and becomes the anchor. C
  // matches and becomes the anchor. B is no longer wanted and is removed. A matches. The result is
  // A, C, D, and A and C keep their instances.
  size_t i = actions.size(), j = items.size();
  QAction* anchor = nullptr;
  for (;;) {
    while (i > 0 && unprocessed.count(actions[i - 1]->GetRecno()) == 0) RemoveItem(--i);
    if (j == 0) {
      while (i > 0) RemoveItem(--i);
      break;
    }
    const Recno_Ref& wanted = items[j - 1];
    // A match keeps its instance, and that instance's widget action becomes the place before which
    // the next created item goes.
    if (i > 0 && Visual_RecnoEqual(actions[i - 1]->GetRecno(), wanted)) {
      anchor = actions[--i]->WidgetAction();
    } else {
      // The new item is inserted at index i so that actions stays in the widget's order. It is
      // read right after it is placed.
      Menu_ActionInstance* created = CreateItem(wanted, anchor);
      actions.insert(actions.begin() + ptrdiff_t(i), created);
      anchor = created->WidgetAction();
      created->StartUpdateStop();
    }
    // Erasing through an iterator removes one occurrence; erasing by value would remove every
    // equal record.
    unprocessed.erase(unprocessed.find(wanted));
    j--;
  }
  // Only a tool bar acts on this; menus and menu bars keep their own visibility.
  SetVisible(Menu_True(visible));
}

Menu_ActionInstance* Menu_Instance::CreateItem(const Recno_Ref& record, QAction* before) {
  Menu_State& s = Menu_state;
  QWidget* widget = Widget();
  Menu_ToolBarInstance* bar = ToolBar();
  // A record with a Menu_Separator value becomes an ordinary item, drawn as a separator line when
  // the value is true. A record without one becomes a spacer whose hint is its own Menu_ItemCount
  // value, and no hint means 0.
  const Recno_Ref separator = s.separator->GetStatic2(record, nullptr);
  Menu_ActionInstance* item;
  Menu_ProperActionInstance* proper = nullptr;
  if (separator) {
    const bool dontcommit = s.dontcommit && Menu_True(s.dontcommit->GetStatic2(record, nullptr));
    proper = new Menu_ProperActionInstance(record, *this, dontcommit);
    // Its displayed properties have not been read yet; Update, or its menu opening, reads them.
    proper->needsupdate = true;
    if (Menu_True(separator)) proper->setSeparator(true);
    item = proper;
  } else {
    const Recno_Ref hint = GetFor(*s.itemcount, record);
    item = new Menu_SpacerActionInstance(record, *this, bar ? bar->orientation() : Qt::Horizontal,
                                         hint ? hint->GetNatural() : 0);
  }
  // In a bar ToMenu gives null, so the item reads its displayed properties at once instead of
  // waiting for a menu to open.
  item->parentmenu = ToMenu();
  item->parent = widget->parentWidget();

  if (Menu_True(s.submenu->GetStatic2(record, nullptr))) {
    const bool cyclic = HasAncestor(record);
    if (cyclic)
      WriteWarning("Menu %s is one of its own ancestors: its submenu stays empty",
                   RecordText(record).c_str());
    // The submenu's widget parent is the parent of this menu's widget, which is also what
    // ParentWindow on the submenu climbs from.
    item->submenu = CreateSubmenu(record, widget->parentWidget(), *item, cyclic);
    item->ToAction()->setMenu(item->submenu);
  }

  // A tool bar shows ordinary non-separator items as tool buttons. The action the bar returns is
  // kept, and WidgetAction hands it out, so later anchors and removal refer to what the bar holds.
  if (bar && proper && !proper->isSeparator()) {
    auto* button = new Menu_ToolBarButton(*bar, proper);
    item->substitutewidget = button;
    item->substituteaction = bar->insertWidget(before, button);
  } else {
    widget->insertAction(before, item->ToAction());
  }
  return item;
}

// The item leaves the list and the widget before it is deleted. Its destructor also deletes the
// substitute action and the submenu.
void Menu_Instance::RemoveItem(size_t at) {
  Menu_ActionInstance* item = actions[at];
  actions.erase(actions.begin() + ptrdiff_t(at));
  Widget()->removeAction(item->WidgetAction());
  delete item;
}

// Walks from this menu to the menu holding its owner item, and so on up the chain. A record met on
// the way means the submenu would contain itself.
bool Menu_Instance::HasAncestor(const Recno_Ref& record) {
  for (Menu_Instance* menu = this; menu; menu = menu->owner ? &menu->owner->container : nullptr)
    if (Visual_RecnoEqual(menu->GetRecno(), record)) return true;
  return false;
}

void Menu_Instance::DoUpdateActions() {
  AutoUnlocker<String> frame;
  // Runs all the deferred reads under one time slice.
  Timer::Start(false);
  // An item's read may make or delete none: the list stays as it is.
  for (Menu_ActionInstance* item : actions) {
    if (!item->needsupdate) continue;
    item->needsupdate = false;
    item->DoUpdate();
  }
  Timer::Stop();
}

// The list is emptied before any item is deleted, so code reached while deleting sees no
// half-deleted items.
void Menu_Instance::DeleteActions() {
  std::vector<Menu_ActionInstance*> items;
  items.swap(actions);
  for (Menu_ActionInstance* item : items) delete item;
}

// ---------------------------------------------------------------- popup menu

Menu_Menu::Menu_Menu(QWidget* parent) : QMenu(parent) {
  connect(this, &QMenu::aboutToShow, this, &Menu_Menu::menuAboutToShow);
  connect(this, &QMenu::aboutToHide, this, &Menu_Menu::menuAboutToHide);
}

void Menu_Menu::menuAboutToShow() { AboutToShow(); }
void Menu_Menu::menuAboutToHide() { AboutToHide(); }

Menu_MenuInstance::Menu_MenuInstance(const Recno_Ref& record, QWidget* parent)
    : Menu_Menu(parent), Menu_Instance(record) {}

Menu_MenuInstance::~Menu_MenuInstance() { DeleteActions(); }

void Menu_MenuInstance::AboutToShow() {
  if (isvisible) WriteWarning("Duplicate toshow %p", static_cast<void*>(this));
  // Set before reading, so items updated while the menu is open read their displayed properties at
  // once.
  isvisible = true;
  DoUpdateActions();
}

void Menu_MenuInstance::AboutToHide() {
  if (!isvisible) WriteWarning("Duplicate tohide %p", static_cast<void*>(this));
  isvisible = false;
}

bool Menu_MenuInstance::event(QEvent* event) {
  if (event->type() == QEvent::WhatsThisClicked) {
    Gui::HandleWhatsThisClick(event);
    return true;
  }
  // A menu shows no tool tips of its own: the item's, where it says more
  // than the item's text.
  if (event->type() == QEvent::ToolTip && !QWhatsThis::inWhatsThisMode()) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QAction* action = actionAt(help->pos());
    const QString tip = action ? action->toolTip() : QString();
    // A tip is shown only when it adds something beyond the item's text. Otherwise any shown tip
    // is hidden, and the event counts as handled either way.
    if (!tip.isEmpty() && tip != action->text() && tip != action->iconText())
      QToolTip::showText(help->globalPos(), tip, this, actionGeometry(const_cast<QAction*>(action)));
    else
      QToolTip::hideText();
    return true;
  }
  return Menu_Menu::event(event);
}

// ---------------------------------------------------------------- bars

Menu_MenuBarInstance::Menu_MenuBarInstance(const Recno_Ref& record, QWidget* parent)
    : QMenuBar(parent), Menu_Instance(record) {}

Menu_MenuBarInstance::~Menu_MenuBarInstance() { DeleteActions(); }

Menu_ToolBarInstance::Menu_ToolBarInstance(const Recno_Ref& record, QWidget* parent, bool vertical)
    : QToolBar(parent), Menu_Instance(record) {
  // The bar stays where the window puts it: neither dragged along its edge nor torn off.
  setMovable(false);
  setFloatable(false);
  setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
}

Menu_ToolBarInstance::~Menu_ToolBarInstance() { DeleteActions(); }

// This is the only kind that acts on Menu_Visible for the whole menu.
void Menu_ToolBarInstance::SetVisible(bool visible) { setVisible(visible); }

bool Menu_ToolBarInstance::event(QEvent* event) {
  if (event->type() == QEvent::WhatsThisClicked) {
    Gui::HandleWhatsThisClick(event);
    return true;
  }
  return QToolBar::event(event);
}
