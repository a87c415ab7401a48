#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "animals/AnimationController.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

// The roster: loads the scene's animal templates when it is created, parks the characters under itself
// (inactive, scaled, each with its own sorting order) and hands a parked one out by its identity.
class AnimationListController : public Behaviour {
  BT_COMPONENT(AnimationListController)
 public:
  float localScale = 200.0f;

  void Awake() override;

  // A parked character (a child of the roster) with this identity, the first loaded; null when there is none.
  SceneObject* GetAnimationObject(int32_t _idx) const;
  void ResetAnimationObject(SceneObject* _obj);
  void ResetAnimationObject();

  const std::vector<Ref<AnimationController>>& GetList() const { return list_animation; }

 private:
  void ResetAll() { ResetAnimationObject(); }

  std::vector<Ref<AnimationController>> list_animation;
  std::string loadPath;
  std::vector<std::string> loadObjectName;
  int32_t LoadCount = 1;
};

}  // namespace bt
