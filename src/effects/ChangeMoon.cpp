#include "effects/ChangeMoon.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(ChangeMoon);

namespace {
uint64_t pickedIn = 0;  // the engine whose run the moon was picked for
}

void ChangeMoon::Describe(Schema<ChangeMoon>& s) {
  s.Field("list_moon", &ChangeMoon::list_moon);
  s.Field("isChangeScene", &ChangeMoon::isChangeScene);
}

void ChangeMoon::Start() {
  // A new engine in the same process is a new run: it picks again, as the first did.
  if (pickedIn != Engine::Get().Serial()) isSelect = false;
  pickedIn = Engine::Get().Serial();
  if (!isSelect) moonIndex = Engine::Get().Rng().Range(0, 9999) % 2;
  else if (isChangeScene) moonIndex = (moonIndex + 1) % 2;
  isSelect = true;
  for (size_t i = 0; i < list_moon.size() && i < 2; ++i)
    if (SceneObject* moon = list_moon[i].Get()) moon->SetActive(static_cast<int32_t>(i) == moonIndex);
}

}  // namespace bt
