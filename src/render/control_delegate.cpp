// The controls' styled item delegate.
#include "render/control_delegate.h"

void Control_StyledDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
}
