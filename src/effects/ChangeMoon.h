#pragma once
#include <cstdint>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Schema.h"

namespace bt {

// Shows one of two moons, picked at random once per run and kept from scene to scene; a scene marked
// isChangeScene switches to the other one each time it is entered.
class ChangeMoon : public Behaviour {
  BT_COMPONENT(ChangeMoon)
 public:
  // Shared by every ChangeMoon for one run of the game (one engine), never persisted.
  static inline int32_t moonIndex = 0;
  static inline bool isSelect = false;

  std::vector<Ref<SceneObject>> list_moon;
  bool isChangeScene = false;

  void Start() override;
};

}  // namespace bt
