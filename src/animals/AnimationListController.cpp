/*
 * Builds a fixed pool of characters in Awake and never grows it afterwards. Each template yields
 * LoadCount copies, which become inactive children of this object and are remembered in
 * list_animation. Being a child here is what marks a character as free: GetAnimationObject neither
 * activates nor detaches what it returns, so the same one comes back until it gets another parent.
 * The two ResetAnimationObject overloads make characters free again.
 */
#include "animals/AnimationListController.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Template.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(AnimationListController);

void AnimationListController::Describe(Schema<AnimationListController>& s) {
  s.Field("list_animation", &AnimationListController::list_animation);
  s.Field("loadPath", &AnimationListController::loadPath);
  s.Field("loadObjectName", &AnimationListController::loadObjectName);
  s.Field("LoadCount", &AnimationListController::LoadCount);
  s.Field("localScale", &AnimationListController::localScale);
  s.Message("ResetAnimationObject", &AnimationListController::ResetAll);
}

void AnimationListController::Awake() {
  SceneObject* self = GameObject();
  Engine& engine = Engine::Get();
  for (size_t i = 0; i < loadObjectName.size(); ++i) {
    const std::string path = loadPath + loadObjectName[i];
    // A count of zero or less leaves the roster empty without loading a template.
    if (LoadCount <= 0) break;
    auto tmpl = engine.GetResources().Load<Template>(path);
    for (int32_t j = 0; j < LoadCount; ++j) {
      SceneObject* obj = engine.Instantiate(tmpl.get());
      if (!obj) continue;
      auto* controller = obj->GetComponent<AnimationController>();
      if (!controller) {
        // Not an animal: it would never be handed out, so it is not kept either.
        if (j == 0) Log::Write(path + ": animal template has no AnimationController at its root; skipped");
        engine.Destroy(obj);
        continue;
      }
      // The parent comes first because the local position and scale that follow are relative to
      // it.
      obj->SetParent(self, true);
      obj->SetLocalPosition(Vec3(0, 0, 0));
      obj->SetLocalScale(Vec3(localScale));
      list_animation.emplace_back(controller);
      // Gives each copy its own number: with LoadCount 2 the second template's copies get 1 * 2 +
      // 0 = 2 and 3. A skipped template leaves its numbers unused.
      controller->SetLayerOther(static_cast<int32_t>(i) * LoadCount + j);
      obj->SetActive(false);
    }
  }
}

SceneObject* AnimationListController::GetAnimationObject(int32_t _idx) const {
  const SceneObject* self = GameObject();
  for (const auto& ref : list_animation) {
    AnimationController* c = ref.Get();
    if (c && c->Index() == _idx && c->GameObject()->Parent() == self) return c->GameObject();
  }
  return nullptr;
}

void AnimationListController::ResetAnimationObject(SceneObject* _obj) {
  if (!_obj || _obj->IsDestroyed()) return;
  _obj->SetParent(GameObject(), true);
  _obj->SetLocalPosition(Vec3(0, 0, 0));
  _obj->SetLocalScale(Vec3(localScale));
  _obj->SetActive(false);
}

void AnimationListController::ResetAnimationObject() {
  // Calls back characters that are out as well as parked ones, and clears their rotation too.
  for (const auto& ref : list_animation) {
    AnimationController* c = ref.Get();
    if (!c) continue;
    SceneObject* obj = c->GameObject();
    obj->SetParent(GameObject(), true);
    obj->SetLocalPosition(Vec3(0, 0, 0));
    obj->SetLocalEulerAngles(Vec3(0, 0, 0));
    obj->SetLocalScale(Vec3(localScale));
    obj->SetActive(false);
  }
}

}  // namespace bt
