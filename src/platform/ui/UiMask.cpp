/*
 * Registers UiMask as a component and exposes showMaskGraphic to data files.
 */
#include "platform/engine/Schema.h"
#include "platform/ui/UiMask.h"

namespace bt {

BT_REGISTER_COMPONENT(UiMask);

void UiMask::Describe(Schema<UiMask>& s) { s.Field("showMaskGraphic", &UiMask::showMaskGraphic); }

}  // namespace bt
