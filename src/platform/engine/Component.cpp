/*
 * Switches components on and off, calling hooks only when the effective state changes.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace bt {

bool Component::IsActiveAndEnabled() const { return enabled_ && !destroyed_ && owner_ && owner_->ActiveInHierarchy(); }

void Component::SetEnabled(bool on) {
  if (on == enabled_) return;
  // Under an inactive object both readings are false, so the flag changes without any hook.
  const bool was = IsActiveAndEnabled();
  enabled_ = on;
  const bool now = IsActiveAndEnabled();
  if (was && !now) OnDisable();
  if (!was && now) {
    // With an engine, enabling is handed to it instead of calling OnEnable here.
    if (auto* e = Engine::Current()) e->BecameActive(this);
    else OnEnable();
  }
}

}  // namespace bt
