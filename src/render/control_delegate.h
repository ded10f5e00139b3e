// The controls' styled item delegate: the one base their item
// delegates share, so that what every list of the controls draws alike is
// decided in one place.
#pragma once

#include <QStyledItemDelegate>

class Control_StyledDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // Qt's filling of the option.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
