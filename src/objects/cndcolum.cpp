// The conditional column's cached static answer and its accessibility walks;
// the search for common sub-columns that the shareable kinds share.
#include "objects/cndcolum.h"

Shareable_Columns Shareable_Largest(std::initializer_list<Column*> reached, Column& searched) {
  Column_Set set, found;
  for (Column* c : reached) c->DirectlyAccessible(set);
  searched.IntersectAccessible(set, found);
  Shareable_Columns result;
  for (Column* c : found) result.insert(c);
  return result;
}

bool ConditionalColumn::Static() {
  if (isstatic < 0) isstatic = condition->Static() && iftrue->Static() && iffalse->Static() ? 1 : 0;
  return isstatic == 1;
}

void ConditionalColumn::DirectlyAccessible2(Column_Set& set) {
  condition->DirectlyAccessible(set);
  iftrue->DirectlyAccessible(set);
  iffalse->DirectlyAccessible(set);
}

Shareable_Columns ConditionalColumn::Init() { return Shareable_Largest({iftrue.Get(), iffalse.Get()}, *condition); }
