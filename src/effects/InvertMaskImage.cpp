/*
 * Takes the base image's material and sets its stencil comparison to NotEqual, so pixels whose
 * masked stencil value equals the reference are rejected.
 */
#include "effects/InvertMaskImage.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(InvertMaskImage);

void InvertMaskImage::Describe(Schema<InvertMaskImage>& s) { UiImage::DescribeImage(s); }

std::shared_ptr<Material> InvertMaskImage::MaterialForRendering() {
  std::shared_ptr<Material> m = UiImage::MaterialForRendering();
  if (m) m->SetInt("_StencilComp", static_cast<int>(StencilComp::NotEqual));
  return m;
}

}  // namespace bt
