// BuildHolder, the pair holder: its records are pairs of a head record and
// a tail record; named "#product(" head "," tail ")".
#pragma once

#include "objects/holder.h"

class BuildHolder : public Holder {
 public:
  BuildHolder(Re<Holder> head, Re<Holder> tail);
  // A pair the loader derives for a sorted view or an index, named as given.
  BuildHolder(Re<Holder> head, Re<Holder> tail, std::string_view name);
  // The name a pair of these two holders gets.
  static StdString NameOf(Holder& head, Holder& tail);

  bool IsIndexed() override { return true; }
  Re<Holder> HeadType() override { return head; }
  Re<Holder> TailType() override { return tail; }
  bool IsRecursive() override;
  void Run() override;

  Re<Holder> head;
  Re<Holder> tail;
};
