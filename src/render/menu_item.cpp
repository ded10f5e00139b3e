// Item instances of menus: what an item reads of the program (visibility
// and shortcut at once, the displayed properties when the user can see
// them), triggering and consuming with "Menu_Consume", spacers, and the
// tool button standing for an item in a tool bar.
#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMouseEvent>
#include <QStyleOptionToolButton>
#include <QWhatsThis>

#include "error/errors.h"
#include "render/gui.h"
#include "render/key.h"
#include "render/menu.h"
#include "render/menu_state.h"
#include "render/screen.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/timer.h"

namespace {

// An item consumes again while it consumes, or goes while it consumes.
constexpr int REENTERLINE = 903;
constexpr int DELETEDLINE = 904;

// Font weights of the default item and of the others.
constexpr int BOLD = 900;
constexpr int NORMAL = 400;

// A null value gives an empty string. Otherwise the bytes are decoded as UTF-8 with the String's
// own length.
QString Text(const Recno_Ref& value) {
  if (!value) return QString();
  String text = value->GetString();
  return QString::fromUtf8(text.Str() ? text.Str() : "", qsizetype(text.Length()));
}

}  // namespace

// ---------------------------------------------------------------- any item

Menu_ActionInstance::Menu_ActionInstance(const Recno_Ref& record, Menu_Instance& container)
    : Visual_Instance(*Menu_state.foundry, record), container(container) {}

// The QPointers are null for whatever is already gone or was never made, and deleting null does
// nothing.
Menu_ActionInstance::~Menu_ActionInstance() {
  if (inconsume) AssertFail(ERROR_INTERNAL, MENU_TAG, DELETEDLINE);
  delete submenu.data();
  delete substituteaction.data();
}

QWidget* Menu_ActionInstance::ParentWindow() { return parent ? parent->window() : nullptr; }

QAction* Menu_ActionInstance::WidgetAction() {
  return substituteaction ? substituteaction.data() : ToAction();
}

// No value makes the item uncheckable. Any value makes it checkable, checked only when true: null
// unchecked and plain, false unchecked with a box, true checked.
void Menu_ActionInstance::ApplyChecked(const Recno_Ref& checked) {
  QAction* action = ToAction();
  action->setCheckable(bool(checked));
  action->setChecked(Menu_True(checked));
}

void Menu_ActionInstance::UpdateVisible() {
  const Recno_Ref visible = Get(*Menu_state.visible);
  // Nothing is applied when the slice ran out during the read.
  if (Timer::IsOff()) return;
  ToAction()->setVisible(Menu_True(visible));
  // A tool button does not follow its action's visibility.
  if (substituteaction) substituteaction->setVisible(Menu_True(visible));
}

// Visibility and shortcut are always read here, because the shortcut must work while the item's
// menu is closed. A separator needs nothing more.
void Menu_ActionInstance::Update() {
  Menu_State& s = Menu_state;
  QAction* action = ToAction();
  UpdateVisible();
  if (action->isSeparator()) return;
  const QString shortcut = Text(Get(*s.shortcut));
  if (!Timer::IsOff()) action->setShortcut(QKeySequence::fromString(shortcut, QKeySequence::PortableText));
  // Items in a bar, or in an open menu, read their displayed properties now. The others wait for
  // AboutToShow.
  if (!parentmenu || parentmenu->isvisible) {
    needsupdate = false;
    DoUpdate();
  } else {
    // Its shortcut works while its menu is closed.
    action->setEnabled(true);
    needsupdate = true;
  }
}

// Every read happens before anything is applied. If the slice runs out, none of the properties
// change, so the item never shows a mix of old and new values.
void Menu_ActionInstance::DoUpdate() {
  Menu_State& s = Menu_state;
  Start();
  const Recno_Ref checked = Get(*s.checked);
  const Recno_Ref text = Get(*s.text);
  const Recno_Ref isdefault = Get(*s.isdefault);
  const Recno_Ref icon = Get(*s.icon);
  const Recno_Ref tooltip = Get(*s.tooltip);
  // Help texts are read only in what's-this mode; otherwise the what's-this text is set empty.
  const Recno_Ref help = Screen::IsInWhatsThisMode() ? Get(*s.help) : Recno_Ref();
  const Recno_Ref enabled = Get(*s.enabled);
  if (!Timer::IsOff()) {
    QAction* action = ToAction();
    ApplyChecked(checked);
    action->setText(Text(text));
    QFont font = action->font();
    font.setWeight(QFont::Weight(Menu_True(isdefault) ? BOLD : NORMAL));
    action->setFont(font);
    // The tool button gets its bold font through a style sheet; an empty sheet returns it to
    // normal.
    if (substitutewidget)
      substitutewidget->setStyleSheet(Menu_True(isdefault) ? QStringLiteral("QToolButton { font: bold; }")
                                                           : QString());
    const String image = icon ? icon->GetString() : String();
    const QByteArray bytes(image.Str() ? image.Str() : "", qsizetype(image.Length()));
    // Setting the icon again makes an open menu lay out every item, so an unchanged image is left
    // alone. Empty bytes clear the icon.
    if (bytes != iconbytes) {
      iconbytes = bytes;
      action->setIcon(bytes.isEmpty() ? QIcon() : QIcon(Screen_GetImage(image)));
    }
    action->setToolTip(Text(tooltip));
    action->setWhatsThis(Text(help));
    action->setEnabled(Menu_True(enabled));
  }
  Stop();
}

// Two runs at once, or deleting the item during a run, are fatal, hence the inconsume flag. The
// result tells the caller whether the method ran.
bool Menu_ActionInstance::Consume(const Key&, bool wontretry) {
  if (inconsume) AssertFail(ERROR_INTERNAL, MENU_TAG, REENTERLINE);
  inconsume = true;
  Menu_State& s = Menu_state;
  const bool ran = s.consumeexecutor->PrepareInvokeExecute(GetRecno(), true, false);
  // The method usually toggles the check mark.
  if (ran || wontretry) {
    AutoUnlocker<String> frame;
    Start();
    const Recno_Ref checked = Get(*s.checked);
    if (!Timer::IsOff()) ApplyChecked(checked);
    Stop();
  }
  inconsume = false;
  return ran;
}

// ---------------------------------------------------------------- ordinary item

Menu_Action::Menu_Action() : QAction(nullptr) {
  connect(this, &QAction::triggered, this, &Menu_Action::actionTriggered);
}

void Menu_Action::actionTriggered() { Triggered(); }

Menu_ProperActionInstance::Menu_ProperActionInstance(const Recno_Ref& record, Menu_Instance& container,
                                                     bool dontcommit)
    : Menu_ActionInstance(record, container), dontcommit(dontcommit) {
  // Qt must not move it into an application menu.
  setMenuRole(QAction::NoRole);
}

Menu_ProperActionInstance::~Menu_ProperActionInstance() = default;

// Moving the focus away and back makes a focused editor commit first. Items marked Menu_DontCommit
// skip this and leave the edit pending.
void Menu_ProperActionInstance::Triggered() {
  // An editor commits its pending edit when it loses the focus.
  if (!dontcommit) {
    if (QWidget* focus = QApplication::focusWidget()) {
      focus->clearFocus();
      focus->setFocus(Qt::OtherFocusReason);
    }
  }
  Process(Key(Key::TRIGGER, false, false, false), true);
}

bool Menu_ProperActionInstance::event(QEvent* event) {
  if (event->type() == QEvent::WhatsThisClicked) {
    Gui::HandleWhatsThisClick(event);
    return true;
  }
  return Menu_Action::event(event);
}

// ---------------------------------------------------------------- spacer

Menu_SpacerActionInstance::Menu_SpacerActionInstance(const Recno_Ref& record, Menu_Instance& container,
                                                     Qt::Orientation orientation, uint32_t hint)
    : QWidgetAction(nullptr), Menu_ActionInstance(record, container), orientation(orientation), hint(hint) {}

Menu_SpacerActionInstance::~Menu_SpacerActionInstance() = default;

// The spacer widget carries the hint and orientation the item was made with.
QWidget* Menu_SpacerActionInstance::createWidget(QWidget* parent) {
  return new Menu_SeparatorWidget(parent, hint, orientation);
}

// Each unit is two tool-bar icon sizes, with the item spacing between units. For example, icon 24,
// spacing 6 and hint 3 give 2·3·24 + 2·6 = 156. Hint 0 gives 0.
int Menu_SpacerSize(uint32_t hint, const QStyle* style, const QWidget* widget) {
  if (hint == 0) return 0;
  const int icon = style->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, widget);
  const int spacing = style->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, widget);
  return int(2 * hint * uint32_t(icon) + (hint - 1) * uint32_t(spacing));
}

Menu_SeparatorWidget::Menu_SeparatorWidget(QWidget* parent, uint32_t hint, Qt::Orientation orientation)
    : QWidget(parent), hint(hint), orientation(orientation) {
  // Hint 0 expands along the bar and pushes the following items to the far end. Other hints grow
  // no larger than their size hint.
  const QSizePolicy::Policy across = hint == 0 ? QSizePolicy::Expanding : QSizePolicy::Maximum;
  if (orientation == Qt::Horizontal)
    setSizePolicy(across, QSizePolicy::Preferred);
  else
    setSizePolicy(QSizePolicy::Preferred, across);
}

QSize Menu_SeparatorWidget::sizeHint() const {
  const int s = Menu_SpacerSize(hint, style(), this);
  // Only the length along the bar matters; the other axis is 0 and left to the bar.
  return orientation == Qt::Horizontal ? QSize(s, 0) : QSize(0, s);
}

// ---------------------------------------------------------------- tool button

Menu_ToolBarButton::Menu_ToolBarButton(Menu_ToolBarInstance& bar, QAction* action) : QToolButton(&bar) {
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  setIconSize(bar.iconSize());
  setToolButtonStyle(bar.toolButtonStyle());
  connect(&bar, &QToolBar::iconSizeChanged, this, &QToolButton::setIconSize);
  connect(&bar, &QToolBar::toolButtonStyleChanged, this, &QToolButton::setToolButtonStyle);
  setDefaultAction(action);
}

bool Menu_ToolBarButton::TwoLines() const {
  return toolButtonStyle() == Qt::ToolButtonFollowStyle && qobject_cast<QMainWindow*>(window());
}

int Menu_ToolBarButton::TextWidth() const {
  // The space for the text: the button width less 6 and less the arrow of a split menu button.
  int width = this->width() - 6;
  if (popupMode() == QToolButton::MenuButtonPopup)
    width -= style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this);
  return width;
}

// Trace with "Open the file" when only "Open the" fits: "file" moves to the second line, and the
// result is "Open the" and "file" on two lines. A first line with no space left stops the loop,
// and both lines are elided to width.
QString Menu_TwoLineText(const QString& text, const QFontMetrics& metrics, int width) {
  QString first = text, second;
  // Words move to the second line while the first does not fit.
  while (metrics.elidedText(first, Qt::ElideRight, width) != first) {
    const qsizetype space = first.lastIndexOf(QLatin1Char(' '));
    if (space < 0) break;
    const QString word = first.mid(space + 1);
    second = second.isEmpty() ? word : word + QLatin1Char(' ') + second;
    first.truncate(space);
  }
  return metrics.elidedText(first, Qt::ElideRight, width) + QLatin1Char('\n') +
         metrics.elidedText(second, Qt::ElideRight, width);
}

void Menu_ToolBarButton::initStyleOption(QStyleOptionToolButton* option) const {
  QToolButton::initStyleOption(option);
  if (TwoLines()) option->text = Menu_TwoLineText(option->text, option->fontMetrics, TextWidth());
}

QSize Menu_ToolBarButton::sizeHint() const {
  // Outside two-line mode the stock size hint applies. Otherwise the size is built from the
  // two-line text: a space on each side, the icon under or beside it with 4 pixels of gap, and the
  // arrow when there is one.
  if (!TwoLines()) return QToolButton::sizeHint();
  ensurePolished();
  QStyleOptionToolButton option;
  initStyleOption(&option);
  const QFontMetrics metrics = fontMetrics();
  const QSize text = metrics.size(Qt::TextShowMnemonic, option.text);
  int width = text.width() + 2 * metrics.horizontalAdvance(QLatin1Char(' '));
  int height = text.height();
  const QSize icon = option.iconSize;
  if (option.toolButtonStyle == Qt::ToolButtonTextUnderIcon) {
    width = std::max(width, icon.width());
    height += icon.height() + 4;
  } else {
    width += icon.width() + 4;
    height = std::max(height, icon.height());
  }
  if (popupMode() == QToolButton::MenuButtonPopup)
    width += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
  return style()->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(width, height), this);
}

bool Menu_ToolBarButton::event(QEvent* event) {
  // A disabled item keeps its submenu reachable through the arrow.
  if (!isEnabled() && popupMode() == QToolButton::MenuButtonPopup &&
      event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QRect arrow =
        style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, this);
    if (press->button() == Qt::LeftButton && arrow.contains(press->position().toPoint())) {
      showMenu();
      return true;
    }
  }
  return QToolButton::event(event);
}
