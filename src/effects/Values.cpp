/*
 * Registers the component and binds its one integer as a schema field.
 */
#include "effects/Values.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(Values);

void Values::Describe(Schema<Values>& s) { s.Field("value_int", &Values::value_int); }

}  // namespace bt
