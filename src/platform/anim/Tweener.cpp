/*
 * Moves a tween's factor between 0 and 1 by the engine's clock, not by the frame time given to
 * Tick, and hands the eased value to the derived class through OnUpdate. Begin sets the end of the
 * delay; after it, Tick adds the elapsed share of the duration, wraps or turns the factor by style
 * and passes it to Sample. A Once tween ends in Finish, which switches it off and then sends its
 * messages. The codecs read styles and messages from JSON.
 */
#include "platform/anim/Tweener.h"

#include "platform/engine/Log.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace bt {
namespace {
// Float frame times add up to a hair under a whole duration; this keeps a 1 s tween at 60 frames a second from
// finishing a frame late.
constexpr double kEndSlack = 1e-6;

double Now() {
  Engine* e = Engine::Current();
  return e ? e->Time() : 0.0;
}
}  // namespace

// Leaves factor_ alone, so that Play goes on from where the tween stopped. A negative delay counts
// as none.
void Tweener::Begin() {
  started_ = true;
  const double now = Now();
  delayEnd_ = now + std::max(0.0f, delay);
  lastTime_ = now;
}

void Tweener::OnEnable() {
  // Time spent switched off does not count.
  lastTime_ = std::max(lastTime_, Now());
}

// On a tween that is already enabled only the direction changes; its delay does not run again.
void Tweener::Play(bool forward) {
  direction_ = forward ? 1.0f : -1.0f;
  if (!Enabled()) {
    SetEnabled(true);
    Begin();
  }
}

void Tweener::ResetToBeginning() {
  factor_ = direction_ < 0 ? 1.0 : 0.0;
  Begin();
  // Applied at once, so the start value shows during the delay, when Tick applies nothing.
  Sample(static_cast<float>(factor_), false);
}

void Tweener::SetOnFinished(SceneObject* target, std::string message) {
  onFinished.clear();
  onFinished.push_back({Ref<SceneObject>(target), target == nullptr, std::move(message)});
}

void Tweener::Sample(float factor, bool finished) {
  const float t = Clamp01(factor);
  OnUpdate(curve.Empty() ? t : curve.Evaluate(t), finished);
}

void Tweener::Tick(float) {
  if (!started_) Begin();
  const double now = Now();
  if (now < delayEnd_) {
    lastTime_ = now;
    return;
  }
  // Only time after the delay counts: with the last tick at 0.49 s, the delay ending at 0.50 and
  // now 0.51, elapsed is 0.01, not 0.02.
  const double elapsed = now - std::max(lastTime_, delayEnd_);
  lastTime_ = now;
  if (duration > 0) factor_ += direction_ * elapsed / duration;
  else factor_ = direction_ > 0 ? 1.0 : 0.0;

  switch (style) {
    case TweenStyle::Loop:
      // Forward, 1.25 becomes 0.25; in reverse, -0.25 becomes 0.75.
      if (factor_ > 1 || factor_ < 0) factor_ -= std::floor(factor_);
      break;
    case TweenStyle::PingPong:
      if (factor_ > 1) {
        // An overshoot is reflected: 1.2 becomes 0.8, now running down.
        factor_ = 1 - (factor_ - std::floor(factor_));
        direction_ = -direction_;
      } else if (factor_ < 0) {
        factor_ = -factor_;
        factor_ -= std::floor(factor_);
        direction_ = -direction_;
      }
      break;
    case TweenStyle::Once:
      // The direction is tested too, because a reverse tween starts at 1 and a forward one at 0,
      // and neither is finished there.
      if ((direction_ > 0 && factor_ >= 1 - kEndSlack) || (direction_ < 0 && factor_ <= kEndSlack)) {
        Finish();
        return;
      }
      break;
  }
  Sample(static_cast<float>(factor_), false);
}

void Tweener::Finish() {
  factor_ = direction_ > 0 ? 1.0 : 0.0;
  Sample(static_cast<float>(factor_), true);
  // Switched off before the messages go out: a handler that calls Play then finds the tween
  // disabled and starts it anew, and nothing here switches it off again.
  SetEnabled(false);
  Engine* e = Engine::Current();
  if (!e) return;
  // A handler may replay this tween or change its notification; walk by index and re-check.
  for (size_t i = 0; i < onFinished.size(); ++i) {
    SceneObject* target = onFinished[i].toSelf ? GameObject() : onFinished[i].target.Get();
    if (target && !onFinished[i].message.empty()) {
      // Copied, because the handler may call SetOnFinished, which destroys the string in the list.
      const std::string message = onFinished[i].message;
      e->SendMessage(target, message);
    }
  }
}

bool FieldCodec<TweenStyle>::Read(const Json& j, TweenStyle& out, LoadContext&, std::string& err) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s == "once") {
      out = TweenStyle::Once;
      return true;
    }
    if (s == "loop") {
      out = TweenStyle::Loop;
      return true;
    }
    if (s == "pingPong") {
      out = TweenStyle::PingPong;
      return true;
    }
  } else if (j.is_number_integer()) {
    const int v = j.get<int>();
    if (v >= 0 && v <= 2) {
      out = static_cast<TweenStyle>(v);
      return true;
    }
  }
  err = "style must be \"once\", \"loop\" or \"pingPong\"";
  return false;
}

bool FieldCodec<std::vector<TweenMessage>>::Read(const Json& j, std::vector<TweenMessage>& out, LoadContext& ctx,
                                                 std::string& err) {
  if (j.is_null()) {
    out.clear();
    return true;
  }
  const Json list = j.is_array() ? j : Json::array({j});
  out.clear();
  out.resize(list.size());  // the reference fix-ups keep pointers into this vector: no growth after here
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& m = list[i];
    const std::string where = list.size() > 1 ? "element " + std::to_string(i) + ": " : "";
    if (!m.is_object()) {
      err = where + "expected {\"target\": {\"ref\": id}, \"message\": name}";
      return false;
    }
    // Unknown keys are refused, so a misspelled "target" is reported instead of quietly sending
    // the message to the tween's own object.
    for (auto it = m.begin(); it != m.end(); ++it)
      if (it.key() != "target" && it.key() != "message") {
        err = where + "unknown key " + Log::Quote(it.key());
        return false;
      }
    auto msg = m.find("message");
    if (msg == m.end() || !msg->is_string() || msg->get<std::string>().empty()) {
      err = where + "a message name is needed";
      return false;
    }
    out[i].message = msg->get<std::string>();
    if (auto t = m.find("target"); t != m.end() && !t->is_null()) {
      out[i].toSelf = false;
      if (!FieldCodec<Ref<SceneObject>>::Read(*t, out[i].target, ctx, err)) {
        err = where + err;
        return false;
      }
    }
  }
  return true;
}

}  // namespace bt
