/*
 * Calls SetPlay once, at Start, with _isOnce false; without a character it does nothing.
 */
#include "animals/StartAnimationSet.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(StartAnimationSet);

void StartAnimationSet::Describe(Schema<StartAnimationSet>& s) {
  s.Field("aniCtr", &StartAnimationSet::aniCtr);
  s.Field("state", &StartAnimationSet::state);
}

void StartAnimationSet::Start() {
  if (AnimationController* c = aniCtr.Get()) c->SetPlay(state, false);
}

}  // namespace bt
