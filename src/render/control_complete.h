// The line edit's completer list: the popup's rows rewritten in place from
// the items the program computes for the typed text (a group of special
// items apart, behind a separator row), the item a chosen row stands for,
// and the popup's item delegate.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

#include "render/control_combo.h"

class QIcon;
class QStandardItemModel;

// One item as the program gives it.
struct Control_CompleterItem {
  QString label;
  QVariant image;  // the image name as a string; invalid when none
  QByteArray value;
};

// The roles of the rows: the completion role holds the typed text, so the
// completer takes every row as a match and never rewrites what is typed.
inline constexpr int CONTROL_IMAGEROLE = Qt::UserRole;
inline constexpr int CONTROL_COMPLETIONROLE = Qt::UserRole + 1;
inline constexpr int CONTROL_VALUEROLE = Qt::UserRole + 2;

// Rewrites the rows after items (by item index; the first special of
// them are the special group) with the typed prefix. The plain layout
// shows the special items first, the value layout last; a separator row
// stands between the groups. Only differing labels and icons are set, rows
// are inserted or removed at the ends, and the separator stays where its
// row does not move. specials is the special count of the last fill, and
// becomes this one's. icon makes the icon of item e. True when a row was
// inserted or removed.
bool Control_FillCompleter(QStandardItemModel& model, unsigned& specials, bool valuelayout,
                           const std::vector<Control_CompleterItem>& items, unsigned special,
                           const QString& prefix, const std::function<QIcon(unsigned e)>& icon);
// The item a row of the last fill shows (rows: the model's row count);
// -1 for the separator.
int Control_CompleterItemIndex(int row, unsigned specials, int rows, bool valuelayout);

// The popup's delegate, made with the popup's view as its parent: the
// current row is drawn with the focus, the rest as a drop-down list's.
class Control_CompleterItemDelegate : public Control_ComboBoxDelegate {
 public:
  explicit Control_CompleterItemDelegate(QWidget* view) : Control_ComboBoxDelegate(view, view) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
