/*
 * Resolves a clip's curve paths to objects once, then writes the evaluated curves to them at each
 * sample. Target i always belongs to curve i, and a curve whose object is not found keeps an empty
 * target. The range tests and offsets depend on the order of the ClipProperty values, so
 * reordering that enum would break them.
 */
#include "platform/anim/ClipBinding.h"

#include "platform/engine/SceneObject.h"

namespace bt {
namespace {
float& Axis(Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
float& Channel(Color& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : i == 2 ? c.b : c.a; }
// Gives the axis or channel number, so the members of a group must be consecutive: PositionY less
// PositionX is 1, which selects y.
int Offset(ClipProperty p, ClipProperty first) { return static_cast<int>(p) - static_cast<int>(first); }
}  // namespace

void ClipBinding::Bind(const AnimationClip& clip, SceneObject* root, RestPose& rest) {
  targets_.assign(clip.curves.size(), Target{});
  // Set even without a root: the binding then counts as done and sampling it changes nothing.
  bound_ = true;
  if (!root) return;
  for (size_t i = 0; i < clip.curves.size(); ++i) {
    const ClipCurve& c = clip.curves[i];
    SceneObject* o = c.path.empty() ? root : root->FindChild(c.path);
    if (!o) continue;
    targets_[i].object = Ref<SceneObject>(o);
    if (c.relative && c.property <= ClipProperty::ScaleUniform) {
      const RestPose::Entry& e = rest.Get(c.path, *o);
      targets_[i].relative = true;
      // The whole vector is stored; Sample picks the axis it needs.
      targets_[i].rest = c.property <= ClipProperty::PositionZ ? e.position
                         : c.property <= ClipProperty::EulerZ  ? e.euler
                                                               : e.scale;
    }
    if (c.property >= ClipProperty::ColorR && c.property <= ClipProperty::Sprite)
      targets_[i].graphic = Ref<Graphic>(o->GetComponent<Graphic>());
  }
}

void ClipBinding::Sample(const AnimationClip& clip, float time) const {
  // Keeps the index within both lists should the clip have a different number of curves than at
  // Bind.
  const size_t n = std::min(targets_.size(), clip.curves.size());
  for (size_t i = 0; i < n; ++i) {
    SceneObject* o = targets_[i].object.Get();
    if (!o) continue;
    const ClipCurve& c = clip.curves[i];
    const Target& t = targets_[i];
    switch (c.property) {
      case ClipProperty::PositionX:
      case ClipProperty::PositionY:
      case ClipProperty::PositionZ: {
        Vec3 p = o->LocalPosition();
        const int axis = Offset(c.property, ClipProperty::PositionX);
        Vec3 rest = t.rest;
        // Only this axis changes, so curves on the other axes keep their results. A relative curve
        // adds to the rest value: rest 10 and curve 3 give 13, however often it is sampled.
        Axis(p, axis) = c.curve.Evaluate(time) + (t.relative ? Axis(rest, axis) : 0.0f);
        o->SetLocalPosition(p);
        break;
      }
      case ClipProperty::EulerX:
      case ClipProperty::EulerY:
      case ClipProperty::EulerZ: {
        Vec3 e = o->LocalEulerAngles();
        const int axis = Offset(c.property, ClipProperty::EulerX);
        Vec3 rest = t.rest;
        Axis(e, axis) = c.curve.Evaluate(time) + (t.relative ? Axis(rest, axis) : 0.0f);
        o->SetLocalEulerAngles(e);
        break;
      }
      case ClipProperty::ScaleX:
      case ClipProperty::ScaleY:
      case ClipProperty::ScaleZ: {
        Vec3 s = o->LocalScale();
        const int axis = Offset(c.property, ClipProperty::ScaleX);
        Vec3 rest = t.rest;
        // Relative scale multiplies instead: rest 2 and curve 1.5 give 3. An absolute curve uses
        // the factor 1.
        Axis(s, axis) = c.curve.Evaluate(time) * (t.relative ? Axis(rest, axis) : 1.0f);
        o->SetLocalScale(s);
        break;
      }
      case ClipProperty::ScaleUniform:
        o->SetLocalScale(t.relative ? t.rest * c.curve.Evaluate(time) : Vec3(c.curve.Evaluate(time)));
        break;
      case ClipProperty::ColorR:
      case ClipProperty::ColorG:
      case ClipProperty::ColorB:
      case ClipProperty::ColorA: {
        Graphic* g = t.graphic.Get();
        if (!g) break;
        Color col = g->GetColor();
        Channel(col, Offset(c.property, ClipProperty::ColorR)) = c.curve.Evaluate(time);
        g->SetColor(col);
        break;
      }
      case ClipProperty::Sprite: {
        Graphic* g = t.graphic.Get();
        if (!g || c.sprites.empty()) break;
        const int k = c.curve.KeyIndexAt(time);
        // With three sprites, key -1 becomes 0 and key 5 becomes 2. An empty list has to leave
        // above, as the upper bound would be -1.
        const SpriteKey& key = c.sprites[static_cast<size_t>(std::clamp(k, 0, static_cast<int>(c.sprites.size()) - 1))];
        if (key.apply && g->GetSprite() != key.sprite) g->SetSprite(key.sprite);
        break;
      }
      case ClipProperty::Active: {
        const bool on = c.curve.Evaluate(time) > 0.5f;
        // Exactly 0.5 counts as off. SetActive is called only on a change, not at every sample.
        if (o->ActiveSelf() != on) o->SetActive(on);
        break;
      }
    }
  }
}

}  // namespace bt
