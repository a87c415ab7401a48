/*
 * Makes Button loadable from data and sends its message when clicked. The codec turns a JSON value
 * into the typed argument that Click later passes along with the message.
 */
#include "platform/engine/Schema.h"
#include "platform/ui/Button.h"

#include <limits>

#include "platform/engine/JsonFile.h"
#include "platform/engine/SceneObject.h"

namespace bt {

BT_REGISTER_COMPONENT(Button);

void Button::Describe(Schema<Button>& s) {
  s.Field("target", &Button::target);
  s.Field("message", &Button::message);
  s.Field("arg", &Button::arg);
  s.Field("interactable", &Button::interactable);
}

bool FieldCodec<MessageArg>::Read(const Json& j, MessageArg& out, LoadContext&, std::string& err) {
  if (j.is_null()) out = std::monostate{};
  else if (j.is_boolean()) out = j.get<bool>();
  else if (j.is_number_integer()) {
    // Whole numbers are tested before numbers in general, so 3 becomes an int and 3.5 a float.
    // Reading into a long long first lets 3000000000 be reported instead of narrowed.
    const auto v = j.get<long long>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
      err = "number out of range";
      return false;
    }
    out = static_cast<int>(v);
  } else if (j.is_number()) {
    float v = 0;
    if (!JsonFloat(j, v)) {
      err = "number out of range";
      return false;
    }
    out = v;
  } else if (j.is_string()) out = j.get<std::string>();
  else {
    err = "expected a number, true/false, a string or null";
    return false;
  }
  return true;
}

bool Button::Click() {
  // A button without a message counts as not clicked. True means the message was handed to the
  // engine, not that something acted on it.
  if (!interactable || !IsActiveAndEnabled() || message.empty()) return false;
  SceneObject* to = target.Get();
  if (!to) return false;
  Engine::Get().SendMessage(to, message, arg);
  return true;
}

}  // namespace bt
