#pragma once
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

// Message arguments in data files: a whole number, a number with a point, true/false, a string, or null.
template <>
struct FieldCodec<MessageArg> {
  static bool Read(const Json& j, MessageArg& out, LoadContext& ctx, std::string& err);
};

// A button: a press and a release over it (its touch targets, with nothing touchable above them) sends
// `message` with `arg` to `target` (nothing when the target is gone). The click is sent during the
// input step of the frame of the release. A button that is not interactable takes touches but sends nothing.
class Button : public Component {
  BT_COMPONENT(Button)
 public:
  Ref<SceneObject> target;
  std::string message;
  MessageArg arg;
  bool interactable = true;

  // Sends the click now, as a tap on the button would; false if it did not go out.
  bool Click();
};

}  // namespace bt
