// The containers' merge of their children with the program's list.
#include "render/control_merge.h"

#include <cstdint>

void Control_Merge(size_t children, size_t wanted, Control_MergeSteps& steps) {
  size_t k = children, e = wanted;
  while (k > 0 || e > 0) {
    // From the top, the children whose records are not among the wanted
    // ones still open go, up to the first that is.
    ptrdiff_t c = ptrdiff_t(k) - 1;
    for (; c >= 0; c--) {
      bool listed = false;
      for (size_t j = 0; j < e && !listed; j++) listed = steps.Same(size_t(c), j);
      if (listed) break;
      steps.Destroy(size_t(c));
    }
    // Back through the list down to c's record; the records above it get
    // new children just above c, which leaves them in list order.
    for (;;) {
      if (e == 0) return;
      const size_t r = --e;
      if (c >= 0 && steps.Same(size_t(c), r)) {
        steps.Keep(size_t(c), r);
        k = size_t(c);
        break;
      }
      steps.Create(r, size_t(c + 1));
    }
  }
}
