/*
 * Walks a list of scene objects, starting the tweens on each and pausing before the next. The
 * public play calls only start a named task; the coroutine behind it keeps one index for the
 * objects and another for the wait times, so the two lists may differ in length. Both directions
 * share the same two helpers and differ only in where the indexes start and which way they move.
 */
#include "effects/TweensAnimation.h"

#include "core/IEnumeratorTimer.h"
#include "platform/anim/AlphaTween.h"
#include "platform/anim/PositionTween.h"
#include "platform/anim/RotationTween.h"
#include "platform/anim/ScaleTween.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(TweensAnimation);

void TweensAnimation::Describe(Schema<TweensAnimation>& s) {
  s.Field("list_tweenObjs", &TweensAnimation::list_tweenObjs);
  s.Field("list_waitTime", &TweensAnimation::list_waitTime);
  s.Field("totalTime", &TweensAnimation::totalTime);
  s.Message("PlayForwordTween", &TweensAnimation::PlayForwordTween);
  s.Message("PlayReverseTween", &TweensAnimation::PlayReverseTween);
  s.Message("GetDuration", &TweensAnimation::GetDurationMessage);
}

void TweensAnimation::PlayForwordTween() { StartTask("PlayForwordEvent", PlayForwordEvent()); }

void TweensAnimation::PlayReverseTween() { StartTask("PlayReverseEvent", PlayReverseEvent()); }

// Summed afresh on each call and kept in totalTime, replacing whatever was there: waits of 0.5, 1
// and 0.25 give 1.75.
float TweensAnimation::GetDuration() {
  totalTime = 0;
  for (float w : list_waitTime) totalTime += w;
  return totalTime;
}

void TweensAnimation::PlayTweensOf(SceneObject* obj, bool forward) {
  if (!obj) return;
  Tweener* kinds[] = {obj->GetComponent<PositionTween>(), obj->GetComponent<RotationTween>(),
                      obj->GetComponent<ScaleTween>(), obj->GetComponent<AlphaTween>()};
  for (Tweener* t : kinds)
    if (t) t->Play(forward);
}

float TweensAnimation::WaitAt(int w) const {
  // A sequence stored without wait times starts all its objects at once instead of failing.
  if (w < 0 || w >= static_cast<int>(list_waitTime.size())) return 0;
  return list_waitTime[static_cast<size_t>(w)];
}

FrameTask TweensAnimation::PlayForwordEvent() {
  int i = 0;
  int w = 0;
  while (i < static_cast<int>(list_tweenObjs.size())) {
    PlayTweensOf(list_tweenObjs[static_cast<size_t>(i)].Get(), true);
    if (IEnumeratorTimer* timer = IEnumeratorTimer::Instance()) co_await timer->Timer(WaitAt(w));
    // Stays on the last wait once the list runs out: four objects with waits {1, 2} pause for 1,
    // 2, 2 and 2.
    if (w < static_cast<int>(list_waitTime.size()) - 1) ++w;
    ++i;
  }
}

FrameTask TweensAnimation::PlayReverseEvent() {
  int i = static_cast<int>(list_tweenObjs.size()) - 1;
  // Each index starts at its own list's end, so three objects with waits {1, 2} pause for 2, 1 and
  // 1. Without waits this is -1, which WaitAt answers with 0.
  int w = static_cast<int>(list_waitTime.size()) - 1;
  while (i >= 0) {
    PlayTweensOf(list_tweenObjs[static_cast<size_t>(i)].Get(), false);
    if (IEnumeratorTimer* timer = IEnumeratorTimer::Instance()) co_await timer->Timer(WaitAt(w));
    if (w > 0) --w;
    --i;
  }
}

}  // namespace bt
