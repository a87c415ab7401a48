#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Schema.h"

namespace bt {

// Draws every sprite renderer beneath it as one unit placed by the group's sorting order; inside the group
// the renderers sort by their own orders.
class SortingGroup : public Component {
  BT_COMPONENT(SortingGroup)
 public:
  int sortingOrder = 0;
  void SetSortingOrder(int order) { sortingOrder = order; }
};

}  // namespace bt
