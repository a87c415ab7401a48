/*
 * Registers the component and exposes its sortingOrder to data by that name.
 */
#include "platform/draw/SortingGroup.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(SortingGroup);

void SortingGroup::Describe(Schema<SortingGroup>& s) { s.Field("sortingOrder", &SortingGroup::sortingOrder); }

}  // namespace bt
