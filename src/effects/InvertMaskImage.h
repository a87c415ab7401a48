#pragma once
#include <memory>

#include "platform/draw/Material.h"
#include "platform/engine/Schema.h"
#include "platform/ui/UiImage.h"

namespace bt {

// A UI image drawn only outside the mask that covers it, so that the mask cuts a hole into it.
class InvertMaskImage : public UiImage {
  BT_COMPONENT(InvertMaskImage)
 public:
  // Set on every fetch, so it holds when the mask system hands out a new stencil material.
  std::shared_ptr<Material> MaterialForRendering() override;
};

}  // namespace bt
