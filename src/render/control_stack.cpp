// The page stacks (tab widget and variant) and the tab bar.
#include "render/control_stack.h"

#include <QEvent>
#include <QWheelEvent>
#include <algorithm>
#include <string>

#include "error/errors.h"
#include "render/control_merge.h"
#include "render/control_state.h"
#include "render/key.h"
#include "util/autounlo.h"
#include "util/mainmode.h"

namespace {

QString Text(const Recno_Ref& value) { return Control_QString(value.GetStringOrEmpty()); }

std::string RecordText(const Recno_Ref& record) {
  // A null Str gives empty text. Length bytes are copied, so any embedded zero bytes are kept.
  AutoUnlocker<String> frame;
  String text = record->ToString();
  return std::string(text.Str() ? text.Str() : "", text.Length());
}

}  // namespace

// ---------------------------------------------------------------- page item

Control_StackedItem::~Control_StackedItem() {
  if (!Main_InPrematureClose()) Control_Delete(content);
}

QSize Control_StackedItem::sizeHint() const { return content ? content->Widget().sizeHint() : QSize(); }

QSize Control_StackedItem::minimumSizeHint() const {
  return content ? content->Widget().minimumSizeHint() : QSize();
}

bool Control_StackedItem::hasHeightForWidth() const {
  return content && content->Widget().hasHeightForWidth();
}

int Control_StackedItem::heightForWidth(int width) const {
  return content ? content->Widget().heightForWidth(width) : -1;
}

// An item 400×300 whose content has a fixed vertical policy with a minimum hint of height 40
// resizes the content to 400×40.
void Control_StackedItem::Fit() {
  if (!content) return;
  QWidget& widget = content->Widget();
  QSize size = this->size();
  const QSizePolicy policy = widget.sizePolicy();
  if (policy.horizontalPolicy() == QSizePolicy::Fixed) size.setWidth(widget.minimumSizeHint().width());
  if (policy.verticalPolicy() == QSizePolicy::Fixed) size.setHeight(widget.minimumSizeHint().height());
  widget.resize(size);
}

void Control_StackedItem::resizeEvent(QResizeEvent* event) {
  Fit();
  QWidget::resizeEvent(event);
}

bool Control_StackedItem::event(QEvent* event) {
  // LayoutRequest arrives when the content's hints change. The item refits the content and calls
  // updateGeometry, so the enclosing layout re-reads the item's hints, which forward the
  // content's.
  if (event->type() == QEvent::LayoutRequest) {
    Fit();
    updateGeometry();
  }
  return QWidget::event(event);
}

// ---------------------------------------------------------------- stacked pages

// The stack's side of the merge: a page item per record, its content made
// inside it.
class Control_StackedInstance::Merge : public Control_MergeSteps {
 public:
  Merge(Control_StackedInstance& stack, const std::vector<Recno_Ref>& wanted)
      : stack(stack), wanted(wanted) {}

  bool Same(size_t child, size_t j) override {
    return Visual_RecnoEqual(stack.controls[child]->content->GetRecno(), wanted[j]);
  }
  void Destroy(size_t child) override {
    Control_StackedItem* item = stack.controls[child];
    // The widget drops the page before the item leaves controls and is deleted. Deleting the item
    // also deletes its content.
    stack.Remove(int(child));
    stack.controls.erase(stack.controls.begin() + ptrdiff_t(child));
    delete item;
  }
  void Create(size_t j, size_t at) override {
    // The item exists first, so the content is created with the item as its parent. content is set
    // before Insert, so the item's size hints already forward the content's during insertion.
    auto* item = new Control_StackedItem;
    Control_Instance* made = Control_CreateControl(wanted[j], stack.Margins(), item, true);
    item->content = made;
    stack.Insert(int(at), item);
    stack.controls.insert(stack.controls.begin() + ptrdiff_t(at), item);
    made->SetParentControl(&stack, false);
  }
  // A kept page keeps its instance unchanged.
  void Keep(size_t, size_t) override {}

 private:
  Control_StackedInstance& stack;
  const std::vector<Recno_Ref>& wanted;
};

void Control_StackedInstance::HiddenUpdate() {
  const bool wasempty = IsEmpty();
  const unsigned n = Count(150, true);
  std::vector<Recno_Ref> wanted;
  for (unsigned p = 1; p <= n; p++) {
    Recno_Ref record = ContentAt(p);
    // A null content is skipped with a warning naming "null".
    if (!record) {
      WriteWarning("Duplicate or null variant member %s", "null");
      continue;
    }
    // Duplicates are compared by record. The first occurrence stays and later ones only warn, so
    // contents A, B, A give wanted A, B and each page matches exactly one record.
    const bool listed = std::any_of(wanted.begin(), wanted.end(),
                                    [&](const Recno_Ref& r) { return Visual_RecnoEqual(r, record); });
    if (listed)
      WriteWarning("Duplicate or null variant member %s", RecordText(record).c_str());
    else
      wanted.push_back(record);
  }
  Merge merge(*this, wanted);
  Control_Merge(controls.size(), wanted.size(), merge);

  int horizontal = 0, vertical = 0, hstretch = 0, vstretch = 0;
  for (Control_StackedItem* item : controls) {
    const QSizePolicy page = item->content->Widget().sizePolicy();
    // QSizePolicy::Policy values are combinations of grow, expand, shrink and ignore flags. OR-ing
    // them yields a policy that has any flag some page has: Minimum | Maximum gives Preferred,
    // Fixed | Expanding gives Expanding. With no pages the result is Fixed with stretch 0.
    horizontal |= page.horizontalPolicy();
    vertical |= page.verticalPolicy();
    hstretch = std::max(hstretch, page.horizontalStretch());
    vstretch = std::max(vstretch, page.verticalStretch());
  }
  QSizePolicy policy = Widget().sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Policy(horizontal));
  policy.setVerticalPolicy(QSizePolicy::Policy(vertical));
  policy.setHorizontalStretch(std::clamp(hstretch, 0, 255));
  policy.setVerticalStretch(std::clamp(vstretch, 0, 255));
  SetSizePolicy(policy);
  SetStyle();
  // A stack that just received its first pages shows the first one.
  if (wasempty) Show(0);
}

void Control_StackedInstance::VisibleUpdate() {
  const Natural active = Eval(Control_state.active).GetNaturalOrZero();
  // active is 1-based, so 3 shows index 2, and 0 leaves the page alone.
  if (active >= 1) Show(int(active - 1));
}

// ---------------------------------------------------------------- tab widget

Control_TabInstance::Control_TabInstance(const Recno_Ref& record, QWidget* parent)
    : Control_TabWidget(parent), Control_StackedInstance(record) {
  connect(this, &QTabWidget::currentChanged, this, &Control_TabWidget::CurrentChanged);
  // The filter on the tab bar lets eventFilter swallow wheel events, so the wheel never switches
  // tabs.
  tabBar()->installEventFilter(this);
}

Control_TabInstance::~Control_TabInstance() { BeforeDestruction(); }

Control_Instance* Control_MakeTab(const Recno_Ref& record, bool, QWidget* parent, bool) {
  return new Control_TabInstance(record, parent);
}

void Control_TabInstance::HiddenUpdate() {
  Control_UserEdit::Writing writing(edit);
  Control_StackedInstance::HiddenUpdate();
  const unsigned n = Count(150, true);
  // Labels are read by 1-based position p and set on tab p - 1.
  for (unsigned p = 1; p <= n; p++) setTabText(int(p - 1), Text(EvalAt(Control_state.labelat, p)));
}

void Control_TabInstance::VisibleUpdate() {
  Control_UserEdit::Writing writing(edit);
  Control_StackedInstance::VisibleUpdate();
  const unsigned n = Count(150, true);
  for (unsigned p = 1; p <= n; p++) setTabWhatsThis(int(p - 1), Text(EvalAt(Control_state.helpat, p)));
}

void Control_TabInstance::Show(int index) {
  // While a user's choice is unsettled, the program's older active value must not move the tab
  // back.
  if (!edit.Settled()) return;
  if (currentIndex() != index) setCurrentIndex(index);
}

void Control_TabInstance::CurrentChanged(int index) {
  // The 0-based index of the selected tab goes out as x of a MOUSEMOVE key, through edit.
  edit.Send(*this, Key(Key::MOUSEMOVE, index, 0, false, false, false, 0));
}

bool Control_TabInstance::Consume(const Key& key, bool wontretry) {
  const bool consumed = Control_state.foundry->TabBlindConsume(GetRecno(), key);
  // Only a MOUSEMOVE answer settles edit. Any other key returns the handler's result directly.
  return key.Equal(Key::MOUSEMOVE) ? edit.Answer(*this, consumed, wontretry) : consumed;
}

bool Control_TabInstance::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tabBar() && event->type() == QEvent::Wheel) return true;
  return Control_TabWidget::eventFilter(watched, event);
}

void Control_TabInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  Control_TabWidget::showEvent(event);
}

// ---------------------------------------------------------------- variant

Control_VariantInstance::Control_VariantInstance(const Recno_Ref& record, QWidget* parent)
    : QStackedWidget(parent), Control_StackedInstance(record) {}

Control_VariantInstance::~Control_VariantInstance() { BeforeDestruction(); }

Control_Instance* Control_MakeVariant(const Recno_Ref& record, bool, QWidget* parent, bool) {
  return new Control_VariantInstance(record, parent);
}

void Control_VariantInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  QStackedWidget::showEvent(event);
}

// ---------------------------------------------------------------- tab bar

Control_TabBarInstance::Control_TabBarInstance(const Recno_Ref& record, QWidget* parent)
    : Control_TabBar(parent), Control_Instance(record) {
  connect(this, &QTabBar::currentChanged, this, &Control_TabBar::CurrentChanged);
  connect(this, &QTabBar::tabCloseRequested, this, &Control_TabBar::TabCloseRequested);
  connect(this, &QTabBar::tabMoved, this, &Control_TabBar::TabMoved);
  setTabsClosable(true);
  setMovable(true);
  setDocumentMode(true);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHorizontalStretch(1);
  SetSizePolicy(policy);
}

Control_TabBarInstance::~Control_TabBarInstance() { BeforeDestruction(); }

Control_Instance* Control_MakeTabBar(const Recno_Ref& record, bool, QWidget* parent, bool) {
  return new Control_TabBarInstance(record, parent);
}

void Control_TabBarInstance::HiddenUpdate() {
  // While a move waits, the whole update is skipped, so the tab order stays as the user left it.
  if (!edit.Settled()) return;
  SetStyle();
  Control_UserEdit::Writing writing(edit);
  const int had = count();
  const int n = int(Count(150, true));
  for (int p = 0; p < n; p++) {
    const QString text = Text(EvalAt(Control_state.labelat, Natural(p + 1)));
    // Existing tabs are relabeled in place and new ones are appended.
    if (p < had)
      setTabText(p, text);
    else
      addTab(text);
  }
  if (n < had) {
    // Surplus tabs are removed from the end downwards, so lower indexes stay valid. With had 3 and
    // n 1, tabs 2 and then 1 go.
    for (int i = had - 1; i >= n; i--) removeTab(i);
  } else if (had == 0) {
    // Tabs added to an empty bar start with the first one selected.
    setCurrentIndex(0);
  }
}

void Control_TabBarInstance::VisibleUpdate() {
  if (!edit.Settled()) return;
  Control_UserEdit::Writing writing(edit);
  for (int p = 0, n = count(); p < n; p++)
    setTabWhatsThis(p, Text(EvalAt(Control_state.helpat, Natural(p + 1))));
  const Natural active = Eval(Control_state.active).GetNaturalOrZero();
  // With active 3 the tab at index 2 is selected. 0, or the tab already current, changes nothing.
  if (active != 0 && active != Natural(currentIndex() + 1)) setCurrentIndex(int(active - 1));
}

void Control_TabBarInstance::CurrentChanged(int index) {
  // Selections (MOUSEMOVE) and close requests (MOUSEPRESS) carry the 0-based index as x and are
  // processed at once. Only moves go through edit.
  if (!edit.ignorechange) Process(Key(Key::MOUSEMOVE, index, 0, false, false, false, 0), true);
}

void Control_TabBarInstance::TabCloseRequested(int index) {
  if (!edit.ignorechange) Process(Key(Key::MOUSEPRESS, index, 0, false, false, false, 0), true);
}

void Control_TabBarInstance::TabMoved(int from, int to) {
  // A move travels as a CLICK with x from and y to. Through edit it holds the updates until
  // Consume answers a CLICK.
  edit.Send(*this, Key(Key::CLICK, from, to, false, false, true, 1));
}

bool Control_TabBarInstance::Consume(const Key& key, bool wontretry) {
  const bool consumed = Control_state.foundry->TabBlindConsume(GetRecno(), key);
  return key.Equal(Key::CLICK) ? edit.Answer(*this, consumed, wontretry) : consumed;
}

// An ignored wheel event goes on to the parent, so the bar never switches tabs by wheel.
void Control_TabBarInstance::wheelEvent(QWheelEvent* event) { event->ignore(); }

void Control_TabBarInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  Control_TabBar::showEvent(event);
}
