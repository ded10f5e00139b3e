// Menus, menu bars and tool bars. The program declares its menus as records
// of the reserved holder "Menu": a menu record has items (further menu
// records), and each item's text, icon, shortcut, state and submenu are
// reserved columns. Every shown menu and every shown item is a visual
// instance of the foundry "MENU" that reads the program lazily: an item's
// displayed properties are read when the user can see it (at once in a bar
// or an open menu, else when its menu opens). Triggering an item runs
// "Menu_Consume" through the GUI facade. The module part (static) binds and
// checks the reserved names, sets the foundry and the executor up, steps
// them, and makes the menus of windows, controls and the tray icon.
#pragma once

#include <QAction>
#include <QByteArray>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QString>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <cstdint>
#include <vector>

#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"
#include "render/visual.h"

class Key;
class QFontMetrics;
class Menu_ActionInstance;
class Menu_MenuInstance;
class Menu_ToolBarInstance;

// The base of the three menu kinds: the ordered item instances it shows.
class Menu_Instance : public Visual_Instance {
 public:
  explicit Menu_Instance(const Recno_Ref& record);
  // The kinds delete their items first (DeleteActions), while their widget
  // is whole.
  ~Menu_Instance() override;

  // Shows or hides a tool bar; menus and menu bars ignore it.
  virtual void SetVisible(bool visible);
  virtual Menu_MenuInstance* ToMenu();
  virtual QWidget* Widget() = 0;
  virtual Menu_ToolBarInstance* ToolBar();

  // The window of the widget's parent.
  QWidget* ParentWindow() override;
  // Reads the items and reconciles the shown ones with them.
  void Update() override;
  // A menu never takes keys; asking it to is fatal.
  bool Consume(const Key& key, bool wontretry) override;
  bool CanConsume() override { return false; }

  // Reads the items that wait for their menu to open (needsupdate), under
  // one time slice.
  void DoUpdateActions();

  std::vector<Menu_ActionInstance*> actions;  // owned, in the widget's order
  Menu_ActionInstance* owner = nullptr;       // the item whose submenu this is
  bool cyclic = false;                        // one of its own ancestors: shown empty

 protected:
  void DeleteActions();

 private:
  Menu_ActionInstance* CreateItem(const Recno_Ref& record, QAction* before);
  void RemoveItem(size_t at);
  bool HasAncestor(const Recno_Ref& record);
};

// The popup menu's Qt side: its own show and hide signals reach the
// instance.
class Menu_Menu : public QMenu {
  Q_OBJECT

 public:
  explicit Menu_Menu(QWidget* parent);

  virtual void AboutToShow() = 0;
  virtual void AboutToHide() = 0;

 public Q_SLOTS:
  void menuAboutToShow();
  void menuAboutToHide();
};

// A popup menu: submenus, context menus, a window's popup menu, the tray
// menu.
class Menu_MenuInstance : public Menu_Menu, public Menu_Instance {
 public:
  Menu_MenuInstance(const Recno_Ref& record, QWidget* parent);
  ~Menu_MenuInstance() override;

  // The menu opens: deferred items are read. It closes.
  void AboutToShow() override;
  void AboutToHide() override;
  bool event(QEvent* event) override;
  QWidget* Widget() override { return this; }
  Menu_MenuInstance* ToMenu() override { return this; }

  bool isvisible = false;  // open
};

class Menu_MenuBarInstance : public QMenuBar, public Menu_Instance {
 public:
  Menu_MenuBarInstance(const Recno_Ref& record, QWidget* parent);
  ~Menu_MenuBarInstance() override;

  QWidget* Widget() override { return this; }
};

// A tool bar, neither movable nor floatable; its items are tool buttons.
class Menu_ToolBarInstance : public QToolBar, public Menu_Instance {
 public:
  Menu_ToolBarInstance(const Recno_Ref& record, QWidget* parent, bool vertical);
  ~Menu_ToolBarInstance() override;

  QWidget* Widget() override { return this; }
  Menu_ToolBarInstance* ToolBar() override { return this; }
  void SetVisible(bool visible) override;
  bool event(QEvent* event) override;
};

class Menu_ToolBarButton;

// The base of the item kinds.
class Menu_ActionInstance : public Visual_Instance {
 public:
  Menu_ActionInstance(const Recno_Ref& record, Menu_Instance& container);
  // Deletes the submenu and the tool-bar substitute; fatal while the item
  // consumes.
  ~Menu_ActionInstance() override;

  virtual QAction* ToAction() = 0;

  // The window of the parent widget; none without one.
  QWidget* ParentWindow() override;
  // Runs "Menu_Consume" for the item.
  bool Consume(const Key& key, bool wontretry) override;
  // Visibility and shortcut; the displayed properties now or when the
  // menu opens.
  void Update() override;
  // Reads the displayed properties in a read step of its own; applies them
  // unless the time slice ran out.
  virtual void DoUpdate();
  // Shows or hides the item by "Menu_Visible".
  void UpdateVisible();

  // The action the widget holds: the tool-bar substitute when there is one.
  QAction* WidgetAction();
  // Sets the checkable and checked state from a "Menu_Checked" value.
  void ApplyChecked(const Recno_Ref& checked);

  Menu_Instance& container;                 // the menu, bar or tool bar showing it
  Menu_MenuInstance* parentmenu = nullptr;  // the popup menu holding it; none in a bar
  QPointer<QWidget> parent;                 // the parent widget of its menu's widget
  bool inconsume = false;                   // its method is running
  bool needsupdate = false;                 // its properties wait for its menu to open
  QPointer<Menu_MenuInstance> submenu;      // owned
  QPointer<QAction> substituteaction;       // owned by the tool bar, deleted with the item
  QPointer<Menu_ToolBarButton> substitutewidget;
  // The image bytes the icon shows: the same bytes again leave the icon,
  // which an open menu would answer by laying out every item again.
  QByteArray iconbytes;
};

// The action's Qt side: its triggered signal reaches the instance.
class Menu_Action : public QAction {
  Q_OBJECT

 public:
  Menu_Action();

  virtual void Triggered() = 0;

 public Q_SLOTS:
  void actionTriggered();
};

// An ordinary item or a separator.
class Menu_ProperActionInstance : public Menu_Action, public Menu_ActionInstance {
 public:
  Menu_ProperActionInstance(const Recno_Ref& record, Menu_Instance& container, bool dontcommit);
  ~Menu_ProperActionInstance() override;

  // Moves the focus out and back (unless dontcommit), then hands the key
  // TRIGGER to the facade, to be retried when it cannot run now.
  void Triggered() override;
  bool event(QEvent* event) override;
  QAction* ToAction() override { return this; }

  bool dontcommit;
};

// A gap of hint tool-button units; hint 0 pushes the following items to the
// bar's far end.
class Menu_SpacerActionInstance : public QWidgetAction, public Menu_ActionInstance {
 public:
  Menu_SpacerActionInstance(const Recno_Ref& record, Menu_Instance& container, Qt::Orientation orientation,
                            uint32_t hint);
  ~Menu_SpacerActionInstance() override;

  QAction* ToAction() override { return this; }
  // A spacer shows nothing of the item but its place.
  void Update() override { UpdateVisible(); }
  void DoUpdate() override {}

  Qt::Orientation orientation;
  uint32_t hint;

 protected:
  QWidget* createWidget(QWidget* parent) override;
};

// The widget of a spacer: only its size hint and size policy matter.
class Menu_SeparatorWidget : public QWidget {
 public:
  Menu_SeparatorWidget(QWidget* parent, uint32_t hint, Qt::Orientation orientation);
  QSize sizeHint() const override;

  uint32_t hint;
  Qt::Orientation orientation;
};

// The button standing for an item in a tool bar.
class Menu_ToolBarButton : public QToolButton {
 public:
  Menu_ToolBarButton(Menu_ToolBarInstance& bar, QAction* action);

  QSize sizeHint() const override;

 protected:
  void initStyleOption(QStyleOptionToolButton* option) const override;
  bool event(QEvent* event) override;

 private:
  // The follow-style text in a main window is laid out on two lines.
  bool TwoLines() const;
  int TextWidth() const;
};

// The text of a follow-style tool button: two lines that fit width.
QString Menu_TwoLineText(const QString& text, const QFontMetrics& metrics, int width);
// The size of a spacer of hint units, by the style's tool-bar metrics.
int Menu_SpacerSize(uint32_t hint, const QStyle* style, const QWidget* widget);

class Menu {
 public:
  // Binders of the reserved names; each checks the object's typing (a
  // mismatch is fatal, reason 6) and keeps it until set-up.
  static void CheckedColumn(Re<Column> column);     // "Menu_Checked"
  static void ConsumeMethod(Re<Method> method);     // "Menu_Consume"
  static void DefaultColumn(Re<Column> column);     // "Menu_IsDefault"
  static void DontCommitColumn(Re<Column> column);  // "Menu_DontCommit"
  static void EnabledColumn(Re<Column> column);     // "Menu_Enabled"
  static void HasSubmenuColumn(Re<Column> column);  // "Menu_Submenu"
  static void HelpColumn(Re<Column> column);        // "Menu_Help"
  static void IconColumn(Re<Column> column);        // "Menu_File"
  static void ItemAtColumn(Re<Column> column);      // "Menu_ItemAt"
  static void ItemCountColumn(Re<Column> column);   // "Menu_ItemCount"
  static void MenuHolder(Re<Holder> holder);        // "Menu"
  static void SeparatorColumn(Re<Column> column);   // "Menu_Separator"
  static void ShortcutColumn(Re<Column> column);    // "Menu_Shortcut"
  static void TextColumn(Re<Column> column);        // "Menu_Text"
  static void TooltipColumn(Re<Column> column);     // "Menu_ToolTip"
  static void VisibleColumn(Re<Column> column);     // "Menu_Visible"
  // The holder is the one bound as "Menu" (false until bound and after
  // set-up): the window and control binders check their menu columns with it.
  static bool IsMenu(Re<Holder> holder);

  // Lifecycle: run-times and the foundry; the executor; one step of the
  // foundry; the foundry is inside a read step; around commits; the stop
  // (the tray menu goes, then the records are saved); shut-down (the
  // executor and the foundry go: every instance must be gone by then).
  static void Setup();
  static void SetupExecutors();
  static bool Step();
  static bool InUpdate();
  static void BeforeFlush();
  static void AfterFlush();
  static void Stop();
  static void Shutdown();
  // Re-reads every menu and item (entering what's-this mode: help texts are
  // read only in it).
  static void UpdateAll();

  // Factories: the instance with its widget, registered under the record
  // and read at once. The caller owns it (a menu instance is deleted through
  // its virtual destructor, a bar or tool bar as the widget it is).
  static Menu_MenuInstance* CreateMenu(const Recno_Ref& menu, QWidget* parent);
  static QMenuBar* CreateMenuBar(const Recno_Ref& menu, QWidget* parent);
  static QToolBar* CreateToolBar(const Recno_Ref& menu, QWidget* parent, bool vertical);
  static QMenu* Q(Menu_MenuInstance* menu) { return menu; }
  static Recno_Ref MenuRecno(Menu_MenuInstance* menu) { return menu->GetRecno(); }

  // The tray icon's menu of a record: one instance, replaced with the record.
  static QMenu* TrayMenu(const Recno_Ref& menu);
};

// The reserved objects as bound (cleared at the end of set-up).
extern Re2<Column> Menu_checkedcolumn;
extern Re2<Method> Menu_consumemethod;
extern Re2<Column> Menu_defaultcolumn;
extern Re2<Column> Menu_dontcommitcolumn;
extern Re2<Column> Menu_enabledcolumn;
extern Re2<Column> Menu_hassubmenucolumn;
extern Re2<Column> Menu_helpcolumn;
extern Re2<Column> Menu_iconcolumn;
extern Re2<Column> Menu_itematcolumn;
extern Re2<Column> Menu_itemcountcolumn;
extern Re2<Holder> Menu_holder;
extern Re2<Column> Menu_separatorcolumn;
extern Re2<Column> Menu_shortcutcolumn;
extern Re2<Column> Menu_textcolumn;
extern Re2<Column> Menu_tooltipcolumn;
extern Re2<Column> Menu_visiblecolumn;
