/*
 * Fades graphics by writing the tween's value into their alpha, leaving the other colour channels
 * alone. The first read or update calls Bind, which collects the graphics; ones added later are
 * missed until Bind runs again. Entries that no longer resolve to a graphic are skipped.
 */
#include "platform/anim/AlphaTween.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(AlphaTween);

void AlphaTween::Describe(Schema<AlphaTween>& s) {
  DescribeValueTween(s);
  s.Field("includeChildren", &AlphaTween::includeChildren);
}

void AlphaTween::Bind() {
  bound_ = true;
  graphics_.clear();
  SceneObject* o = GameObject();
  if (!o) return;
  if (includeChildren) {
    // Inactive children too: a panel fades in pieces that it shows later.
    for (Graphic* g : o->GetComponentsInChildren<Graphic>(true)) graphics_.emplace_back(g);
  } else {
    std::vector<Graphic*> own;
    o->GetComponents<Graphic>(own);
    for (Graphic* g : own) graphics_.emplace_back(g);
  }
}

float AlphaTween::Value() {
  if (!bound_) Bind();
  // The first live graphic speaks for all; with none, the alpha reads as 1.
  for (auto& g : graphics_)
    if (Graphic* p = g.Get()) return p->GetColor().a;
  return 1.0f;
}

void AlphaTween::OnUpdate(float value, bool) {
  if (!bound_) Bind();
  const float a = ValueAt(value);
  for (auto& g : graphics_)
    if (Graphic* p = g.Get()) {
      Color c = p->GetColor();
      c.a = a;
      p->SetColor(c);
    }
}

}  // namespace bt
