#pragma once
#include <string>
#include <vector>

#include "platform/anim/AnimationCurve.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

class SceneObject;

enum class TweenStyle { Once = 0, Loop = 1, PingPong = 2 };

// A message sent when a tween has played through: `message` to `target`, or to the tween's own object when
// the data names no target.
struct TweenMessage {
  Ref<SceneObject> target;
  bool toSelf = true;
  std::string message;
};

// The base of the tweens: a factor that runs from 0 to 1 (forward) or back to 0 (reverse) over `duration`
// seconds of engine time after `delay`, shaped by `curve` and applied by the concrete tween.
//
// A tween is playing exactly while it is enabled: one that is enabled in the data starts by itself, one that
// has played through (style Once) stays at its end value and switches itself off, and a disabled tween does
// not move. PlayForward / PlayReverse switch it on and go on from the current factor; ResetToBeginning puts
// the factor back to where the current direction starts (0 forward, 1 reverse) and starts the delay again.
class Tweener : public Component {
 public:
  float delay = 0;
  float duration = 1;
  TweenStyle style = TweenStyle::Once;
  AnimationCurve curve;  // no keys: linear
  std::vector<TweenMessage> onFinished;

  TickPhase Phase() const override { return TickPhase::Tween; }
  void Tick(float dt) override;
  void OnEnable() override;

  void PlayForward() { Play(true); }
  void PlayReverse() { Play(false); }
  void Play(bool forward);
  // Plays in the other direction from where it stands.
  void Toggle() { Play(!IsForward()); }
  void ResetToBeginning();
  // Applies the tween at this factor (clamped to [0, 1]) through the curve, without changing its state.
  void Sample(float factor, bool finished = false);

  float TweenFactor() const { return static_cast<float>(factor_); }
  bool IsForward() const { return direction_ > 0; }
  void SetDuration(float seconds) { duration = seconds; }
  float Duration() const { return duration; }
  void SetDelay(float seconds) { delay = seconds; }
  // Replaces the finished notification; null target means the tween's own object.
  void SetOnFinished(SceneObject* target, std::string message);

 protected:
  // `value` is the eased factor (the curve may leave [0, 1]).
  virtual void OnUpdate(float value, bool finished) = 0;

  template <class T>
  static void DescribeTweener(Schema<T>& s) {
    s.Field("delay", static_cast<float T::*>(&T::delay), 0.0, 1e6);
    s.Field("duration", static_cast<float T::*>(&T::duration), 0.0, 1e6);
    s.Field("style", static_cast<TweenStyle T::*>(&T::style));
    s.Field("curve", static_cast<AnimationCurve T::*>(&T::curve));
    s.Field("onFinished", static_cast<std::vector<TweenMessage> T::*>(&T::onFinished));
    s.Message("PlayForward", static_cast<void (T::*)()>(&T::PlayForward));
    s.Message("PlayReverse", static_cast<void (T::*)()>(&T::PlayReverse));
    s.Message("ResetToBeginning", static_cast<void (T::*)()>(&T::ResetToBeginning));
    s.Message("Toggle", static_cast<void (T::*)()>(&T::Toggle));
  }

 private:
  void Begin();
  void Finish();
  double factor_ = 0;
  float direction_ = 1;
  bool started_ = false;
  double delayEnd_ = 0;
  double lastTime_ = 0;
};

// "once" | "loop" | "pingPong" (or 0, 1, 2).
template <>
struct FieldCodec<TweenStyle> {
  static bool Read(const Json& j, TweenStyle& out, LoadContext& ctx, std::string& err);
};

// {"target": {"ref": "id"}, "message": "Name"} or a list of them; without "target" the tween's own object.
template <>
struct FieldCodec<std::vector<TweenMessage>> {
  static bool Read(const Json& j, std::vector<TweenMessage>& out, LoadContext& ctx, std::string& err);
  static void Remap(std::vector<TweenMessage>& v, const RemapTable& t) {
    for (auto& m : v) FieldCodec<Ref<SceneObject>>::Remap(m.target, t);
  }
};

}  // namespace bt
