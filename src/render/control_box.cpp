// The box control: construction with its layout and margins, the update
// that reconciles its children and derives its size policy, the line-edit
// look, the default button on Return, and drops of files.
#include "render/control_box.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <string>

#include "error/errors.h"
#include "render/control_button.h"
#include "render/control_dropname.h"
#include "render/control_layout.h"
#include "render/control_line.h"
#include "render/control_merge.h"
#include "render/control_state.h"
#include "render/key.h"
#include "util/mainmode.h"

namespace {

// Flag bits read once from the record by Flags() in the constructor. The constructor tests EQUAL
// before FLOW, so EQUAL wins; VERTICAL only matters when neither is set. LINEEDIT and
// LINEEDITCLICK both give the line-edit background, focus tracking and insets, but only LINEEDIT
// paints the panel and only LINEEDITCLICK opens the popup.
constexpr unsigned VERTICAL = 0x1;
constexpr unsigned CENTRE = 0x8;
constexpr unsigned EQUAL = 0x10;
constexpr unsigned CAPTIONS = 0x20;
constexpr unsigned KEEPMARGINS = 0x40;
constexpr unsigned LINEEDIT = 0x80;
constexpr unsigned FLOW = 0x100;
constexpr unsigned FAR = 0x200;
constexpr unsigned LINEEDITCLICK = 0x400;
constexpr unsigned NOMARGINS = 0x800;
constexpr unsigned PROPORTIONAL = 0x1000;

// Drag formats that carry a file as a descriptor plus its bytes instead of URLs. dropEvent pairs
// each descriptor format with the contents format that has the same text after its second ';'.
const char DESCRIPTOR[] = "application/x-qt-windows-mime;value=\"FileGroupDescriptor\"";
const char CONTENTS[] = "application/x-qt-windows-mime;value=\"FileContents\"";

// The drag's format names joined with ", ", used only in warnings.
std::string Formats(const QMimeData& data) { return data.formats().join(", ").toStdString(); }

// Keeps summed stretches in 0..255, the range QSizePolicy stores. For example, three children with
// stretch 100 sum to 300 and clamp to 255.
int Clamp255(int v) { return std::clamp(v, 0, 255); }

// Appends a path to the NUL-separated list.
void AddPath(std::string& paths, const QString& path) {
  // The separator goes before every path but the first: adding "a" then "b" gives "a\0b", with no
  // trailing NUL. The embedded NULs count in the string's size.
  if (!paths.empty()) paths += '\0';
  paths += path.toUtf8().toStdString();
}

// The first visible default push button among the controls below the
// instance, depth first in the program's order.
Control_PushButtonInstance* DefaultButton(Control_Instance& instance) {
  // Each child is tested before its own subtree, so a default button under an earlier child wins
  // over a later sibling. Null subcontrols are skipped, and invisible default buttons are passed
  // over.
  for (unsigned i = 0, n = instance.SubcontrolCount(); i < n; i++) {
    Control_Instance* sub = instance.SubcontrolAt(i);
    if (!sub) continue;
    auto* button = dynamic_cast<Control_PushButtonInstance*>(sub);
    if (button && button->isDefault() && button->isVisible()) return button;
    if (Control_PushButtonInstance* inner = DefaultButton(*sub)) return inner;
  }
  return nullptr;
}

}  // namespace

// Default hook for the line edit's full popup. mouseReleaseEvent does nothing while this pointer
// is null.
void (*Control_BoxInstance::showfullpopup)(QLineEdit& edit) = [](QLineEdit& edit) {
  Control_LineEditShowFullPopup(&edit);
};

// ---------------------------------------------------------------- construction

Control_BoxInstance::Control_BoxInstance(const Recno_Ref& record, bool margins, QWidget* parent)
    : QFrame(parent), Control_Instance(record), flags(Flags()) {
  // Exactly one of the three layout pointers is set here. Insert tests them in the same order, and
  // Vertical holds only for a top-to-bottom box layout, so equal and flow boxes act as horizontal.
  QLayout* layout;
  if (flags & EQUAL)
    layout = hleqlayout = new Control_HlEqLayout(nullptr);
  else if (flags & FLOW)
    layout = flowlayout = new Control_FlowLayout(nullptr, (flags & PROPORTIONAL) != 0, false);
  else
    layout = boxlayout =
        new Control_BoxLayout(flags & VERTICAL ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, nullptr);
  if (flags & (LINEEDIT | LINEEDITCLICK)) {
    setBackgroundRole(QPalette::Base);
    // The box must repaint when focus enters or leaves its direct children, so it follows the
    // application-wide focus signal; the destructor drops this connection.
    focusconnection = connect(qApp, &QApplication::focusChanged, this,
                              [this](QWidget* previous, QWidget* next) { FocusChanged(previous, next); });
    // The insets of a line edit's panel.
    QStyleOptionFrame option;
    option.initFrom(this);
    option.frameShape = QFrame::StyledPanel;
    const QRect inner = style()->subElementRect(QStyle::SE_ShapedFrameContents, &option, nullptr);
    // Right and bottom insets are measured from the widget's last pixel at its size during
    // construction. For example, width 100 and inner.right() 97 give a right margin of 2.
    layout->setContentsMargins(inner.left(), inner.top(), (width() - 1) - inner.right(),
                               (height() - 1) - inner.bottom());
  } else if (!(flags & KEEPMARGINS) && (!margins || (flags & NOMARGINS))) {
    layout->setContentsMargins(0, 0, 0, 0);
  }
  // Spacing is set on the layout before the box takes it.
  SetSpacing(*layout);
  setLayout(layout);
}

Control_BoxInstance::~Control_BoxInstance() {
  // The focus connection exists only with the line-edit flags, and it is not touched during a
  // premature close. BeforeDestruction runs last.
  if (!Main_InPrematureClose() && (flags & (LINEEDIT | LINEEDITCLICK))) disconnect(focusconnection);
  BeforeDestruction();
}

Control_Instance* Control_MakeBox(const Recno_Ref& record, bool margins, QWidget* parent, bool) {
  return new Control_BoxInstance(record, margins, parent);
}

// CAPTIONS makes this box the group within which caption labels share one width.
bool Control_BoxInstance::FixCaptions() { return (flags & CAPTIONS) != 0; }

bool Control_BoxInstance::Vertical() const {
  return boxlayout && boxlayout->direction() == QBoxLayout::TopToBottom;
}

void Control_BoxInstance::Insert(int index, QWidget& widget, Qt::Alignment alignment) {
  if (boxlayout)
    boxlayout->insertWidget(index, &widget, 0, alignment);
  else if (hleqlayout)
    hleqlayout->insertWidget(index, &widget, alignment);
  else
    flowlayout->InsertWidget(index, &widget, alignment);
}

QLineEdit* Control_BoxInstance::FirstLineEdit() const {
  // findChildren lists each child before its own descendants.
  const QList<QLineEdit*> edits = findChildren<QLineEdit*>();
  return edits.isEmpty() ? nullptr : edits.front();
}

// ---------------------------------------------------------------- update

// The box's side of the merge: children are made without parent widget,
// inserted into the layout and parented; an alignment across the box
// unless the child stretches across.
class Control_BoxInstance::Merge : public Control_MergeSteps {
 public:
  Merge(Control_BoxInstance& box, const std::vector<Recno_Ref>& wanted, Qt::Alignment alignment)
      : box(box), wanted(wanted), alignment(alignment) {}

  // Merge step indexes: child indexes box.controls, j indexes wanted.
  bool Same(size_t child, size_t j) override {
    return Visual_RecnoEqual(box.controls[child]->GetRecno(), wanted[j]);
  }
  void Destroy(size_t child) override {
    Control_Instance* gone = box.controls[child];
    // The pointer is erased from controls before the control is deleted, so the list never holds
    // it dangling.
    box.controls.erase(box.controls.begin() + ptrdiff_t(child));
    Control_Delete(gone);
  }
  void Create(size_t j, size_t at) override {
    Control_Instance* made = Control_CreateControl(wanted[j], false, nullptr, true);
    QWidget& widget = made->Widget();
    // The widget goes into the layout and the instance into controls at the same index, keeping
    // both in one order. Parenting to the box follows the insertion.
    box.Insert(int(at), widget, Across(widget));
    box.controls.insert(box.controls.begin() + ptrdiff_t(at), made);
    made->SetParentControl(&box, false);
  }
  void Keep(size_t child, size_t) override {
    QWidget& widget = box.controls[child]->Widget();
    // A kept child is realigned because the box's flags or the child's stretch may differ since
    // the last update.
    box.layout()->setAlignment(&widget, Across(widget));
  }

 private:
  Qt::Alignment Across(QWidget& widget) const {
    const QSizePolicy policy = widget.sizePolicy();
    const int stretch = box.Vertical() ? policy.horizontalStretch() : policy.verticalStretch();
    // A child that stretches across the box gets no alignment, so the layout lets it fill the
    // cross extent. For example, in a column a child with horizontal stretch 1 gets an empty
    // alignment and fills the width.
    return stretch != 0 ? Qt::Alignment() : alignment;
  }

  Control_BoxInstance& box;
  const std::vector<Recno_Ref>& wanted;
  const Qt::Alignment alignment;
};

void Control_BoxInstance::HiddenUpdate() {
  SetStyle();
  // Content positions run from 1 to n. Null records are skipped, and a record listed twice is kept
  // only at its first position, so the merge sees each record once.
  const unsigned n = Count(150, true);
  std::vector<Recno_Ref> wanted;
  for (unsigned p = 1; p <= n; p++) {
    Recno_Ref record = ContentAt(p);
    if (!record) continue;
    const bool listed = std::any_of(wanted.begin(), wanted.end(),
                                    [&](const Recno_Ref& r) { return Visual_RecnoEqual(r, record); });
    if (!listed) wanted.push_back(record);
  }

  const bool vertical = Vertical();
  Qt::Alignment alignment;
  // FAR wins over CENTRE in a column: right, centred or left. In a row, FAR with CENTRE gives
  // baseline, FAR alone bottom, CENTRE alone vertical centre, and neither top.
  if (vertical)
    alignment = (flags & FAR) ? Qt::AlignRight : (flags & CENTRE) ? Qt::AlignHCenter : Qt::AlignLeft;
  else if (flags & FAR)
    alignment = (flags & CENTRE) ? Qt::AlignBaseline : Qt::AlignBottom;
  else
    alignment = (flags & CENTRE) ? Qt::AlignVCenter : Qt::AlignTop;
  Merge merge(*this, wanted, alignment);
  // Control_Merge drives Same, Destroy, Create and Keep above until controls matches wanted in
  // content and order.
  Control_Merge(controls.size(), wanted.size(), merge);

  // Policy flags are OR-ed, so any growing child makes the box grow; for example, Fixed (0) OR
  // Expanding gives Expanding. Main-axis stretches add up and the cross-axis stretch is the
  // largest. An empty box stays Fixed with stretch 0.
  int mainpolicy = 0, crosspolicy = 0, mainstretch = 0, crossstretch = 0;
  for (Control_Instance* child : controls) {
    const QSizePolicy policy = child->Widget().sizePolicy();
    if (vertical) {
      mainpolicy |= policy.verticalPolicy();
      crosspolicy |= policy.horizontalPolicy();
      mainstretch += policy.verticalStretch();
      crossstretch = std::max(crossstretch, policy.horizontalStretch());
    } else {
      mainpolicy |= policy.horizontalPolicy();
      crosspolicy |= policy.verticalPolicy();
      mainstretch += policy.horizontalStretch();
      crossstretch = std::max(crossstretch, policy.verticalStretch());
    }
  }

  const QSize minimum(int(Eval(Control_state.xminsize).GetNaturalOrZero()),
                      int(Eval(Control_state.yminsize).GetNaturalOrZero()));
  // Geometry is invalidated only when the minimum size actually changes.
  if (minimum != minimumSize()) {
    setMinimumSize(minimum);
    updateGeometry();
  }

  mainstretch = Clamp255(mainstretch);
  crossstretch = Clamp255(crossstretch);
  // An equal-cell box whose children ask for no main-axis stretch still expands, with stretch 1.
  if (hleqlayout && mainstretch == 0) {
    mainpolicy = QSizePolicy::Expanding;
    mainstretch = 1;
  }
  if (flowlayout) {
    // A wrapping flow may shrink along its row and grow across it, trading width for more lines.
    mainpolicy |= QSizePolicy::ShrinkFlag;
    crosspolicy |= QSizePolicy::GrowFlag;
  }
  QSizePolicy policy;
  if (vertical) {
    // QSizePolicy takes horizontal first, so a column passes cross before main.
    policy = QSizePolicy(QSizePolicy::Policy(crosspolicy), QSizePolicy::Policy(mainpolicy));
    policy.setHorizontalStretch(crossstretch);
    policy.setVerticalStretch(mainstretch);
  } else {
    policy = QSizePolicy(QSizePolicy::Policy(mainpolicy), QSizePolicy::Policy(crosspolicy));
    policy.setHorizontalStretch(mainstretch);
    policy.setVerticalStretch(crossstretch);
  }
  SetSizePolicy(policy);

  // With no line edit inside, the focus proxy becomes null, which clears it.
  if (flags & (LINEEDIT | LINEEDITCLICK)) setFocusProxy(FirstLineEdit());
}

// Drops are accepted only while the control evaluates as enabled, rechecked on each visible
// update.
void Control_BoxInstance::VisibleUpdate() { setAcceptDrops(Eval(Control_state.enabled).GetBoolOrFalse()); }

// ---------------------------------------------------------------- line-edit look

void Control_BoxInstance::FocusChanged(QWidget* previous, QWidget* next) {
  // Only direct children count, and a repaint happens only when focus crosses into or out of them.
  const bool was = previous && previous->parentWidget() == this;
  const bool is = next && next->parentWidget() == this;
  if (was != is) update();
}

void Control_BoxInstance::paintEvent(QPaintEvent* event) {
  // With LINEEDIT and a line edit inside, the whole contents rect is painted as that edit's panel,
  // using its focus and read-only state. The early return skips both the frame and the drag
  // outline; without an edit, normal frame painting follows.
  if (flags & LINEEDIT) {
    if (QLineEdit* edit = FirstLineEdit()) {
      QStyleOptionFrame option;
      option.initFrom(edit);
      option.rect = contentsRect();
      option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
      option.midLineWidth = 0;
      option.state |= QStyle::State_Sunken;
      if (edit->isReadOnly()) option.state |= QStyle::State_ReadOnly;
      option.features = QStyleOptionFrame::None;
      QPainter painter(this);
      style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
      return;
    }
  }
  QFrame::paintEvent(event);
  // While a drag is over the box, a 2-pixel outline marks it as the target.
  if (!dragging) return;
  QPainter painter(this);
  QPen pen = painter.pen();
  pen.setWidth(2);
  painter.setPen(pen);
  painter.drawRect(0, 0, width() - 1, height() - 1);
}

// ---------------------------------------------------------------- keys and clicks

void Control_BoxInstance::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries the keypad modifier alone.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  // Plain Return or Enter clicks the first default button found and stops the key. Any other key,
  // or no such button, is ignored so it goes on to the parent.
  if (enter && modifiers == Qt::NoModifier) {
    if (Control_PushButtonInstance* button = DefaultButton(*this)) {
      button->SilentClick();
      event->accept();
      return;
    }
  }
  event->ignore();
}

void Control_BoxInstance::mouseReleaseEvent(QMouseEvent* event) {
  // The base handling runs first. The popup needs LINEEDITCLICK, the left button, a set hook and a
  // line edit.
  QFrame::mouseReleaseEvent(event);
  if (!(flags & LINEEDITCLICK) || event->button() != Qt::LeftButton || !showfullpopup) return;
  if (QLineEdit* edit = FirstLineEdit()) showfullpopup(*edit);
}

void Control_BoxInstance::showEvent(QShowEvent* event) {
  // AboutToShow runs before the base show handling.
  AboutToShow();
  QFrame::showEvent(event);
}

// ---------------------------------------------------------------- drag and drop

void Control_BoxInstance::dragEnterEvent(QDragEnterEvent* event) {
  QWidget* self = this;
  // Only copy drags are accepted; returning without accepting means no drop follows. With URLs,
  // every one must be a local file, and one remote URL rejects the whole drag. Without URLs, some
  // format must name a file descriptor.
  if (event->proposedAction() != Qt::CopyAction) {
    WriteWarning("dragEnterEvent %p with proposed action != Copy", static_cast<void*>(self));
    return;
  }
  const QMimeData& data = *event->mimeData();
  if (data.hasUrls()) {
    for (const QUrl& url : data.urls()) {
      if (url.isLocalFile()) continue;
      WriteWarning("dragEnterEvent %p with url that is not local file %s", static_cast<void*>(self),
                   url.toEncoded().constData());
      return;
    }
  } else {
    const QStringList formats = data.formats();
    const bool descriptor = std::any_of(formats.begin(), formats.end(), [](const QString& format) {
      return format.contains(QLatin1String(DESCRIPTOR), Qt::CaseSensitive);
    });
    if (!descriptor) {
      WriteWarning("dragEnterEvent %p with unsupported types %s", static_cast<void*>(self),
                   Formats(data).c_str());
      return;
    }
  }
  event->acceptProposedAction();
  // The format list is logged only on the first enter of a drag. dragging turns on the outline
  // until a leave or a drop.
  if (!dragging) {
    WriteWarning("dragEnterEvent %p with types %s", static_cast<void*>(self), Formats(data).c_str());
    dragging = true;
  }
  update();
}

void Control_BoxInstance::dragLeaveEvent(QDragLeaveEvent*) {
  QWidget* self = this;
  WriteWarning("dragLeaveEvent %p", static_cast<void*>(self));
  dragging = false;
  update();
}

void Control_BoxInstance::dropEvent(QDropEvent* event) {
  void* self = static_cast<QWidget*>(this);
  if (event->proposedAction() != Qt::CopyAction) {
    WriteWarning("dropEvent %p with proposed action != Copy", self);
  } else {
    const QMimeData& data = *event->mimeData();
    std::string paths;
    for (const QUrl& url : data.urls()) {
      // Local URLs give their paths directly, in order. Remote ones are only logged and add
      // nothing.
      if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        AddPath(paths, path);
        WriteWarning("dropEvent %p with local file %s", self, path.toUtf8().constData());
      } else {
        WriteWarning("dropEvent %p with url that is not loca file %s", self,
                     url.toString().toUtf8().constData());
      }
    }
    for (const QString& format : data.formats()) {
      if (!format.contains(QLatin1String(DESCRIPTOR), Qt::CaseSensitive)) continue;
      const QByteArray descriptor = data.data(format);
      QString contentsformat = QLatin1String(CONTENTS);
      // When the descriptor format has more than one ';', everything after its second ';' is
      // appended to the contents format. For example, "a;b;c;d" gives CONTENTS + ";c;d".
      if (format.count(QLatin1Char(';')) > 1)
        contentsformat += QLatin1Char(';') + format.section(QLatin1Char(';'), 2);
      const QByteArray contents = data.data(contentsformat);
      const std::string_view bytes(descriptor.constData(), size_t(descriptor.size()));
      bool terminated = false;
      WriteWarning("dropEvent %p - extracted filename %s", self,
                   Control_DescriptorName(bytes, terminated).c_str());
      // The name comes from outside: one path component inside a directory
      // of its own, or nothing.
      const std::string name = Control_DropFileName(bytes);
      QTemporaryDir directory;
      // Each dropped file gets a fresh directory, so names cannot collide. It is kept after the
      // function returns because the program reads the file later.
      directory.setAutoRemove(false);
      if (!directory.isValid()) {
        WriteWarning("dropEvent %p - cannot create temporary directory", self);
        continue;
      }
      const QString path =
          QDir(directory.path()).absoluteFilePath(QString::fromUtf8(name.data(), qsizetype(name.size())));
      QFile file(path);
      // Success needs a non-empty name, a newly created file (NewOnly fails on an existing one)
      // and every byte written. The error check after close also covers a failure while flushing.
      bool written = !name.empty() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                     file.write(contents) == contents.size();
      if (file.isOpen()) file.close();
      if (written) written = file.error() == QFileDevice::NoError;
      if (!written) {
        // A partly written file is removed, but only when a name was given.
        if (file.exists() && !name.empty()) file.remove();
        WriteWarning("%p cannot create temporary file %s", self, path.toUtf8().constData());
        continue;
      }
      AddPath(paths, path);
      WriteWarning("dropEvent %p - created temporary file %s", self, path.toUtf8().constData());
    }
    const size_t length = paths.size();
    // When the list does not fit String::MAXSTRINGLENGTH, the warning gets the length before and
    // after fitting.
    if (!Control_FitPaths(paths, String::MAXSTRINGLENGTH))
      Control_CutWarning(length, GetRecno(), paths.size());
    if (!paths.empty()) {
      // The whole NUL-separated list goes out as one text key, and the drop is accepted only then.
      // An empty list leaves the drop unaccepted and logs what the drag carried.
      Process(Key(0, paths), true);
      event->acceptProposedAction();
    } else {
      WriteWarning("null dropEvent %p with types %s", self, Formats(data).c_str());
      WriteWarning("urls size %d", int(data.urls().size()));
      WriteWarning("text/uri-list %s", data.data(QStringLiteral("text/uri-list")).constData());
    }
  }
  // Both branches end here, so the outline always clears after a drop.
  dragging = false;
  update();
}
