// The containers' child merge: the reconciliation of their child controls with
// the records the program lists: a backward merge that keeps, greedily from the
// end, the children whose records appear in the same relative order in the new
// list, destroys the others and creates the missing ones in list order. The box
// and the page stacks share it; each acts on its own widgets.
#pragma once

#include <cstddef>

class Control_MergeSteps {
 public:
  // Whether child i shows wanted record j.
  virtual bool Same(size_t child, size_t wanted) = 0;
  // Child i goes (the children above it move down one).
  virtual void Destroy(size_t child) = 0;
  // A new child for wanted record j, inserted at position at.
  virtual void Create(size_t wanted, size_t at) = 0;
  // Child i stays and shows wanted record j.
  virtual void Keep(size_t child, size_t wanted) = 0;

 protected:
  ~Control_MergeSteps() = default;
};

// children: how many there are now; wanted: the length of the new list,
// which holds no record twice.
void Control_Merge(size_t children, size_t wanted, Control_MergeSteps& steps);
