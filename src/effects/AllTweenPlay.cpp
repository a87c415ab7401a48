/*
 * Awake fills one list of tweens, and the three playback methods, also registered as messages,
 * pass their call to each entry that still exists.
 */
#include "effects/AllTweenPlay.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(AllTweenPlay);

void AllTweenPlay::Describe(Schema<AllTweenPlay>& s) {
  s.Field("list_findObjs", &AllTweenPlay::list_findObjs);
  s.Field("tweens", &AllTweenPlay::tweens);
  s.Message("ResetToBeginning", &AllTweenPlay::ResetToBeginning);
  s.Message("PlayForward", &AllTweenPlay::PlayForward);
  s.Message("PlayReverse", &AllTweenPlay::PlayReverse);
}

void AllTweenPlay::Awake() {
  auto gather = [this](const SceneObject* root) {
    for (Tweener* t : root->GetComponentsInChildren<Tweener>(false)) tweens.emplace_back(t);
  };
  // The component's own object is searched only when no roots are listed. Finds are appended to
  // whatever tweens already holds, and a tween under two listed roots is entered twice.
  if (!list_findObjs.empty()) {
    for (auto& obj : list_findObjs)
      if (obj) gather(obj.Get());
  } else if (GameObject()) {
    gather(GameObject());
  }
}

void AllTweenPlay::ResetToBeginning() {
  for (auto& t : tweens)
    if (t) t->ResetToBeginning();
}

void AllTweenPlay::PlayForward() {
  for (auto& t : tweens)
    if (t) t->PlayForward();
}

void AllTweenPlay::PlayReverse() {
  for (auto& t : tweens)
    if (t) t->PlayReverse();
}

}  // namespace bt
