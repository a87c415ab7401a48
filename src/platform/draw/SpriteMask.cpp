/*
 * Turns a mask into a quad that writes the stencil for sprite renderers to test against.
 */
#include "platform/draw/SpriteMask.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(SpriteMask);

void SpriteMask::Describe(Schema<SpriteMask>& s) {
  s.Field("sprite", &SpriteMask::sprite);
  s.Field("alphaCutoff", &SpriteMask::alphaCutoff, 0, 1);
}

void SpriteMask::CollectDraw(DrawList& list) {
  if (!sprite) return;
  DrawQuad q;
  q.sprite = sprite;
  q.transform = GameObject()->WorldMatrix();
  q.size = sprite->WorldSize();
  q.pivot = sprite->pivot;
  q.depth = q.transform.at(2, 3);
  q.writesMask = true;
  // The mask passes whatever the stencil holds and writes 1, so overlapping masks join into one
  // area. SpriteRenderer compares with the same 1; change both together.
  q.stencil = StencilComp::Always;
  q.stencilWrite = 1;
  q.alphaCutoff = alphaCutoff;
  list.Add(std::move(q));
}

}  // namespace bt
