#pragma once
#include <cstdint>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Schema.h"

namespace bt {

// One integer that the scene author keeps on an object.
class Values : public Behaviour {
  BT_COMPONENT(Values)
 public:
  int32_t value_int = 0;
};

}  // namespace bt
