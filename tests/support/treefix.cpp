// The tree's scene.
#include "support/treefix.h"

#include "render/control.h"
#include "render/model.h"
#include "support/program.h"
#include "util/autounlo.h"

// Each fake column below answers from the scene's public sets and maps at the moment it is read,
// so a test can change them after the tree exists and then call TouchTree for the tree to see the
// change.
TreeScene::TreeScene(ModelProgram& p) : ListScene(p) {
  Control_SetKind(9, Control_MakeTree);
  customtabcolumn = &p.Fake(Control_customtabcolumn);
  KindFix_Bools(customtabcolumn, customtab);
  focusablecolumn = &p.Fake(Control_focusablecolumn);
  KindFix_Bools(focusablecolumn, focusable);
  multilinecolumn = &p.Fake(Control_multilineatcolumn);
  multilinecolumn->value = [this](const Recno_Ref& r) {
    // The lookup key is the (record, column) pair that KindFix_At takes from the argument; a pair
    // missing from multilines reads false.
    return multilinecolumn->values->CreateBool(multilines.count(KindFix_At(r)) > 0);
  };
  menucolumn = &p.Fake(Control_menucolumn);
  // A position with no menu reads as an empty record; otherwise the menu record is made by the
  // program, which the lambda keeps by reference.
  menucolumn->value = [this, &p](const Recno_Ref& r) {
    auto at = menus.find(KindFix_At(r));
    return at == menus.end() ? Recno_Ref() : p.Menu(at->second);
  };
  childrencountcolumn = &p.Fake(Model_childrencountcolumn);
  // A row with no entry in rowchildren has zero children.
  childrencountcolumn->value = [this](const Recno_Ref& r) {
    auto at = rowchildren.find(r->GetNatural());
    return childrencountcolumn->values->CreateNatural(at == rowchildren.end() ? 0
                                                                              : Natural(at->second.size()));
  };
  childatcolumn = &p.Fake(Model_childatcolumn);
  // The argument is a (row, position) pair with positions counted from 1: with rowchildren[5] =
  // {7, 8}, (5, 2) gives row 8, while (5, 0) and (5, 3) give an empty record.
  childatcolumn->value = [this, &p](const Recno_Ref& r) {
    auto at = rowchildren.find(r->GetHead()->GetNatural());
    const Natural i = r->GetTail()->GetNatural();
    if (at == rowchildren.end() || i == 0 || i > at->second.size()) return Recno_Ref();
    return p.Row(at->second[i - 1]);
  };
  expandedcolumn = &p.Fake(Model_expandedcolumn);
  expandedcolumn->value = [this](const Recno_Ref& r) {
    return expandedcolumn->values->CreateBool(expanded.count(r->GetNatural()) > 0);
  };
  setexpanded = &p.Fake(Model_setexpandedmethod);
}

Control_TreeInstance& TreeScene::Tree(Natural n, int w, int h) {
  // Record n's type is set before Create, so that it builds the tree kind that the constructor
  // registered for code 9; the static_cast depends on that.
  types[n] = 9;
  auto& tree = static_cast<Control_TreeInstance&>(Create(n, w, h));
  Settle();
  return tree;
}

// TouchList marks the columns the list reads. The loop then adds the columns only the tree reads,
// which include the scene's active and collapsible columns.
void TreeScene::TouchTree(Natural n) {
  TouchList(n);
  for (ReservedColumn* column :
       {customtabcolumn, focusablecolumn, multilinecolumn, activecolumn, collapsiblecolumn, menucolumn})
    Changed(*column, n);
}

// StartUpdateStop runs while the AutoUnlocker is alive, because the frame only ends at the
// function's return.
void TreeFix_Reread(Control_Instance& list) {
  AutoUnlocker<String> frame;
  list.StartUpdateStop();
}

std::vector<int> TreeFix_SectionSizes(const QHeaderView& header) {
  std::vector<int> sizes;
  // Sizes are taken by logical index, so columns the user moved keep their model order.
  for (int c = 0; c < header.count(); c++) sizes.push_back(header.sectionSize(c));
  return sizes;
}
