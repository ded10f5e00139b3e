// The list views' shared event handling that does not depend on the Qt
// view class.
#include "render/control_listview.h"

#include <QHeaderView>

#include "events/depend.h"
#include "render/key.h"

namespace {

// Bit of the control's Flags(): when set, a double click on the list's empty area is reported as
// TRIGGER.
constexpr unsigned LISTVIEW_EMPTYDOUBLECLICK = 0x400;

}  // namespace

// Without fitted columns (enlargecolcount 0), value is reported as it came. With them, value
// becomes a column number first. Nothing is reported while ignorechange is set.
void Control_ListXOffsetChanged(Control_ListInstance& list, int value) {
  if (list.ignorechange) return;
  if (list.enlargecolcount != 0) {
    // While new section sizes are queued, a scroll is not reported.
    if (!list.newsectionsizes.isEmpty()) return;
    const QHeaderView& header = *list.myheader;
    // The column at half the first section's width from the left edge. For example, value 200,
    // offset 200 and section 0 wide 80 give logicalIndexAt(40).
    value = header.logicalIndexAt(value - header.offset() + header.sectionSize(0) / 2);
    // Past the last column: nothing to report.
    if (value < 0) return;
  }
  // Offset() is added to make the column absolute.
  list.Process(Key(Key::DOUBLECLICK, value + int(list.Offset()), 0, false, false, false, 1), true);
}

// False leaves the click to the view's own handler.
bool Control_ListEmptyDoubleClick(Control_ListInstance& list, const QPoint& pos) {
  if (list.ToAbstractItemView()->indexAt(pos).isValid() || !(list.Flags() & LISTVIEW_EMPTYDOUBLECLICK))
    return false;
  list.Process(Key(Key::TRIGGER, false, false, false), true);
  return true;
}

void Control_ListContextMenu(Control_ListInstance& list, QContextMenuEvent& event) {
  // Accepted so the menu request goes no further up.
  event.accept();
  const bool cell = list.ToAbstractItemView()->indexAt(event.pos()).isValid();
  list.ShowContextMenu(cell ? 1 : 2, event.globalPos());
}

void Control_ListSectionClicked(Control_ListInstance& list, int logical) {
  list.Process(Key(Key::MOUSEPRESS, logical + int(list.Offset()), 0, false, false, false, 1), true);
}

// +3 keeps header menus clear of 1 and 2, so section 0 gets menu 3.
void Control_ListHeaderMenu(Control_ListInstance& list, const QPoint& pos) {
  const int section = list.myheader->logicalIndexAt(pos);
  if (section < 0) return;
  list.ShowContextMenu(unsigned(section) + 3, list.myheader->mapToGlobal(pos));
}

// Ignoring the event lets Qt pass the wheel to the parent widget. True tells the caller to skip
// the view's handler.
bool Control_ListWheelLeftToParent(Control_ListInstance& list, QWheelEvent& event) {
  if (list.maxrows == 0 || list.Widget().hasFocus()) return false;
  event.ignore();
  return true;
}

void Control_ListResized(Control_ListInstance& list) {
  // A segment of 0 has never been read, so there is nobody to tell.
  const Depend_PrimarySegment size = list.Segment(Control_Segment::SIZE);
  if (size != 0) Depend::PrimaryChanged(size);
}

void Control_ListActivated(Control_ListInstance& list) {
  list.Process(Key(Key::TRIGGER, false, false, false), true);
}
