#pragma once
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Schema.h"

namespace bt {

// Gives its object a position and a scale of its own on each screen class, once, on its first frame.
class RatioTransform : public Behaviour {
  BT_COMPONENT(RatioTransform)
 public:
  bool isPosition = false;
  Vec3 defaultPosition{0, 0, 0};
  Vec3 iPadPosition{0, 0, 0};
  Vec3 iPhoneXPosition{0, 0, 0};
  Vec3 galaxyNotePosition{0, 0, 0};
  bool isScale = false;
  Vec3 defaultScale{1, 1, 1};
  Vec3 iPadScale{1, 1, 1};
  Vec3 iPhoneXScale{1, 1, 1};
  Vec3 galaxyNoteScale{1, 1, 1};

  void Start() override;
};

}  // namespace bt
