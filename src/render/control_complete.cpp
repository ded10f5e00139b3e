// The completer list of the line edit: its rows, the item of a row and how
// the popup draws them.
#include "render/control_complete.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QStandardItemModel>

namespace {

constexpr char SEPARATOR[] = "separator";

QStandardItem* Separator(const QString& prefix) {
  auto* item = new QStandardItem;
  // The separator can be neither selected nor enabled, so it cannot be chosen; it still carries
  // the typed prefix, so the completer counts it as a match like every other row.
  item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
  item->setData(prefix, CONTROL_COMPLETIONROLE);
  item->setData(QString::fromLatin1(SEPARATOR), Qt::AccessibleDescriptionRole);
  return item;
}

}  // namespace

bool Control_FillCompleter(QStandardItemModel& model, unsigned& specials, bool valuelayout,
                           const std::vector<Control_CompleterItem>& items, unsigned special,
                           const QString& prefix, const std::function<QIcon(unsigned e)>& icon) {
  const int n = int(items.size());
  const int S = std::min(n, int(special));
  const int S0 = int(specials);
  int R = model.rowCount();
  bool changed = false;
  // The separator of the last fill, and where this one's goes (0: none).
  int oldseparator = -1;
  if (valuelayout) {
    if (R - S0 - 1 > 0) oldseparator = R - S0 - 1;
  } else if (S0 > 0) {
    oldseparator = S0;
  }
  // Example with n = 5 and S = 2: the value layout puts the separator at row 3, the plain layout
  // at row 2.
  const int separator = valuelayout ? n - S : S;
  bool kept = false;
  // R then counts item rows only; a separator at the same row is kept and re-tagged, otherwise it
  // is removed and inserted again after the items.
  if (oldseparator >= 0 && oldseparator < R) {
    R--;
    if (oldseparator == separator) {
      kept = true;
      model.item(oldseparator)->setData(prefix, CONTROL_COMPLETIONROLE);
    } else {
      model.removeRow(oldseparator);
      changed = true;
    }
  }
  for (int i = 0; i < n; i++) {
    // The value layout shows the plain items first: with n = 5 and S = 2, rows 0 to 2 show items 2
    // to 4, and rows 3 and 4 show items 0 and 1.
    const int e = !valuelayout ? i : i < n - S ? i + S : i - (n - S);
    const Control_CompleterItem& item = items[size_t(e)];
    const int row = kept && i >= separator ? i + 1 : i;
    if (i < R) {
      QStandardItem* shown = model.item(row);
      if (shown->data(Qt::DisplayRole).toString() != item.label) {
        shown->setData(item.label, Qt::DisplayRole);
        shown->setData(item.label, Qt::EditRole);
      }
      // The icon is rebuilt only when the image name in CONTROL_IMAGEROLE changes.
      if (shown->data(CONTROL_IMAGEROLE) != item.image) {
        shown->setData(item.image.isValid() ? QVariant(icon(unsigned(e))) : QVariant(), Qt::DecorationRole);
        shown->setData(item.image, CONTROL_IMAGEROLE);
      }
      shown->setData(prefix, CONTROL_COMPLETIONROLE);
      shown->setData(item.value, CONTROL_VALUEROLE);
      continue;
    }
    auto* made = new QStandardItem(item.label);
    made->setData(item.label, Qt::EditRole);
    if (item.image.isValid()) {
      made->setData(icon(unsigned(e)), Qt::DecorationRole);
      made->setData(item.image, CONTROL_IMAGEROLE);
    }
    made->setData(prefix, CONTROL_COMPLETIONROLE);
    made->setData(item.value, CONTROL_VALUEROLE);
    model.insertRow(row, made);
    changed = true;
  }
  if (n < R) {
    // Surplus rows are removed from the end; a kept separator sits before them, hence n + 1.
    model.removeRows(kept ? n + 1 : n, R - n);
    changed = true;
  }
  if (!kept && separator != 0) {
    model.insertRow(separator, Separator(prefix));
    changed = true;
  }
  specials = unsigned(S);
  return changed;
}

int Control_CompleterItemIndex(int row, unsigned specials, int rows, bool valuelayout) {
  const int S0 = int(specials);
  // Example, plain layout with S0 = 2: row 2 is the separator (-1) and row 3 is item 2. Value
  // layout with 6 rows and S0 = 2: s = 3, row 1 is item 3 and row 4 is item 0.
  if (S0 == 0) return row;
  if (!valuelayout) {
    if (row == S0) return -1;
    return row > S0 ? row - 1 : row;
  }
  if (S0 >= rows) return row;
  const int s = rows - S0 - 1;
  if (row < s) return row + S0;
  if (row == s) return -1;
  return row - s - 1;
}

void Control_CompleterItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
  QStyleOptionViewItem copy = option;
  const auto* view = qobject_cast<const QAbstractItemView*>(parent());
  // The view's current row gets the focus state and a fully selected look, so keyboard movement
  // through the popup shows; separators are still drawn as lines.
  if (view && view->currentIndex() == index) {
    copy.state |= QStyle::State_HasFocus;
    copy.showDecorationSelected = true;
  }
  Control_ComboBoxDelegate::paint(painter, copy, index);
}
