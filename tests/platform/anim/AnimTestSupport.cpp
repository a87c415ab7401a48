/*
 * Registers the two test components and describes the colour field and the messages that their
 * schemas expose.
 */
#include "AnimTestSupport.h"
#include "platform/engine/Schema.h"

namespace bt::test {

BT_REGISTER_COMPONENT(AnimTestGraphic);
BT_REGISTER_COMPONENT(AnimMessageCounter);

void AnimTestGraphic::Describe(Schema<AnimTestGraphic>& s) {
  // color is inherited, so its member pointer has a base class type; the cast turns it into one of
  // AnimTestGraphic.
  s.Field("color", static_cast<Color AnimTestGraphic::*>(&AnimTestGraphic::color));
}
void AnimMessageCounter::Describe(Schema<AnimMessageCounter>& s) {
  s.Message("RollFinish", &AnimMessageCounter::RollFinish);
  s.Message("Other", &AnimMessageCounter::Other);
}

}  // namespace bt::test
