/*
 * Writes the configured values into every non-null clip once, at Start; a clip keeps its own
 * settings until then.
 */
#include "animals/ChangeAnimation.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(ChangeAnimation);

void ChangeAnimation::Describe(Schema<ChangeAnimation>& s) {
  s.Field("clip", &ChangeAnimation::clip);
  s.Field("isLegacy", &ChangeAnimation::isLegacy);
  s.Field("mode", &ChangeAnimation::mode);
}

void ChangeAnimation::Start() {
  for (auto& c : clip)
    if (c) {
      c->legacy = isLegacy;
      c->wrapMode = mode;
    }
}

}  // namespace bt
