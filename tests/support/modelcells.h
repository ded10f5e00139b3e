// Test support for the item model's tests: scripted cell values and a table
// of rows over the model program.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "render/model.h"
#include "support/fakelist.h"
#include "support/modelprog.h"
#include "support/program.h"

// Cell values: the variant of ((row, column + 1), code) is of the type
// typeof(code) (default 2, a natural) with the natural payload
// row * 10000 + (column + 1) * 100 + code, unless payload says otherwise.
// The codes of fonts, alignments, check states, colours and icons have no
// value unless typeof_ gives them a type or everyrole is set.
struct ModelCells {
  bool everyrole = false;
  ReservedColumn* valueatfor = nullptr;
  ReservedColumn* type = nullptr;
  ReservedColumn* natural = nullptr;
  // Type and payload by (row, column + 1, code); 0 keeps the default.
  std::function<Natural(Natural row, Natural column, Natural code)> typeof_;
  std::function<Natural(Natural row, Natural column, Natural code)> payload;
};

// Swaps the cell columns for the scripted ones (before Start).
inline std::shared_ptr<ModelCells> ModelCells_Fake(ModelProgram& p) {
  auto cells = std::make_shared<ModelCells>();
  // A variant is the index of its (row, column, code) in this list, plus one.
  auto seen = std::make_shared<std::vector<std::array<Natural, 3>>>();
  // The stand-ins keep the script (the test may drop its handle).
  std::shared_ptr<ModelCells> c = cells;
  cells->valueatfor = &p.Fake(Model_valueatforcolumn);
  cells->valueatfor->value = [&p, c, seen](const Recno_Ref& r) {
    Recno_Ref cell = r->GetHead();
    const Natural row = cell->GetHead()->GetNatural(), column = cell->GetTail()->GetNatural();
    const Natural code = r->GetTail()->GetNatural();
    const bool plain = code == 1 || code == 2 || code == 7 || code == 11 || code == 12;
    if (!plain && !c->everyrole && !(c->typeof_ && c->typeof_(row, column, code))) return Recno_Ref();
    seen->push_back({row, column, code});
    return p.Variant(Natural(seen->size()));
  };
  cells->type = &p.Fake(Model_typecolumn);
  cells->type->value = [c, seen](const Recno_Ref& r) {
    const auto& [row, column, code] = (*seen)[r->GetNatural() - 1];
    Natural t = c->typeof_ ? c->typeof_(row, column, code) : 0;
    return c->type->values->CreateNatural(t ? t : 2);
  };
  cells->natural = &p.Fake(Model_naturalcolumn);
  cells->natural->value = [c, seen](const Recno_Ref& r) {
    const auto& [row, column, code] = (*seen)[r->GetNatural() - 1];
    Natural n = c->payload ? c->payload(row, column, code) : 0;
    return c->natural->values->CreateNatural(n ? n : row * 10000 + column * 100 + code);
  };
  return cells;
}

// The children of the program's rows: row r has children[r] (through
// "Row_ChildrenCount" and "Row_ChildAt"), expanded when r is in expanded;
// swapped in before Start.
struct ModelTree {
  std::map<Natural, std::vector<Natural>> children;
  std::set<Natural> expanded;
  ReservedColumn* count = nullptr;
  ReservedColumn* childat = nullptr;
  ReservedColumn* isexpanded = nullptr;

  // Marks what the program changed, so that the rows read it again.
  void Changed(ModelProgram& p, Natural row) {
    count->Changed(p.Row(row));
    isexpanded->Changed(p.Row(row));
    for (Natural i = 1; i <= 300; i++)
      childat->Changed("(" + std::to_string(row) + "," + std::to_string(i) + ")");
  }
};

inline std::shared_ptr<ModelTree> ModelCells_Tree(ModelProgram& p) {
  auto tree = std::make_shared<ModelTree>();
  tree->count = &p.Fake(Model_childrencountcolumn);
  tree->count->value = [tree](const Recno_Ref& r) {
    auto at = tree->children.find(r->GetNatural());
    return tree->count->values->CreateNatural(at == tree->children.end() ? 0 : Natural(at->second.size()));
  };
  tree->childat = &p.Fake(Model_childatcolumn);
  tree->childat->value = [tree](const Recno_Ref& r) {
    auto at = tree->children.find(r->GetHead()->GetNatural());
    Natural i = r->GetTail()->GetNatural();
    if (at == tree->children.end() || i == 0 || i > at->second.size()) return Recno_Ref();
    return tree->childat->values->CreateNatural(at->second[i - 1]);
  };
  tree->isexpanded = &p.Fake(Model_expandedcolumn);
  tree->isexpanded->value = [tree](const Recno_Ref& r) {
    return tree->isexpanded->values->CreateBool(tree->expanded.count(r->GetNatural()) > 0);
  };
  return tree;
}

// A list of rows shown in a table (or tree) view, its model watched by Qt's
// tester; with lazy set, top-level rows get instances only when asked for
// (an empty "Control_ExpandedRows").
inline FakeList& ModelCells_List(ModelProgram& p, std::vector<Natural> rows, bool tree = false,
                                 Natural cc = 3, bool lazy = true, Natural header = 0, Natural empty = 0,
                                 bool wrap = false, bool watch = true) {
  p.lists.push_back(std::make_unique<FakeList>(tree, header, empty, wrap));
  FakeList& list = *p.lists.back();
  list.rows = std::move(rows);
  if (lazy) list.expandedrows.emplace();
  if (watch) p.Watch(&list.M());
  list.M().UpdateContent(cc, 0, cc);
  return list;
}
