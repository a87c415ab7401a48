#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/anim/AnimationClip.h"
#include "platform/anim/StringHash.h"
#include "platform/engine/FieldCodec.h"

namespace bt {

struct AnimatorStateDef {
  std::string name;
  std::shared_ptr<AnimationClip> clip;  // may be null: a state that shows nothing
  float speed = 1;
  int loop = -1;  // -1: as the clip's wrap mode says (loop and pingPong loop), 0: holds its last frame, 1: loops
  bool Loops() const;
};

struct AnimatorTransition {
  int from = -1;  // -1: from any state
  int to = 0;
  int trigger = -1;  // parameter index, -1: none
  bool hasExitTime = false;
  float exitTime = 1;  // normalized time of the state (1: the end of its clip)
  bool toSelf = true;  // an any-state transition may restart the state it leads to
};

// The graph of a state-machine animator (one layer): trigger parameters, states that each play one clip,
// and transitions on a trigger and/or on the state's clip reaching an exit time. Shared between animators.
//
// {"parameters": ["isStart", "isBubble"], "defaultState": "Idle",
//  "states": [{"name": "Idle"}, {"name": "Bubble", "clip": "Animal/Clips/SleepBubble" or {clip}, "speed": 1,
//              "loop": true}],
//  "transitions": [{"from": "Idle", "to": "Bubble", "trigger": "isStart"},
//                  {"from": "*", "to": "Pop", "trigger": "isBubble", "toSelf": false},
//                  {"from": "Pop", "to": "Bubble", "exitTime": 1}]}
// "from" "*" (or no "from") is any state; without "defaultState" the first state is the default.
class AnimatorController {
 public:
  std::vector<std::string> parameters;
  std::vector<AnimatorStateDef> states;
  std::vector<AnimatorTransition> transitions;
  int defaultState = 0;

  int FindState(std::string_view name) const;
  int FindParameter(std::string_view name) const;
  // A graph larger than these is refused: every frame tests the current state's transitions.
  static constexpr size_t kMaxStates = 1024, kMaxTransitions = 4096, kMaxParameters = 1024;

  // Transitions to test while in a state: the any-state ones first, then the state's own, each in data order.
  // The any-state ones are listed once, not copied into every state.
  const std::vector<int>& AnyStateTransitions() const { return anyState_; }
  const std::vector<int>& TransitionsFrom(int state) const;
  // Builds the look-up tables; call after filling the fields in code.
  void Finish();

  static std::shared_ptr<AnimatorController> FromJson(const Json& j, const std::string& where, std::string* error);
  // A controller file: "<resource path>.controller.json" in the store.
  static std::shared_ptr<AnimatorController> LoadFile(const std::filesystem::path& file, std::string* error);

 private:
  std::unordered_map<std::string, int, StringHash, std::equal_to<>> stateIndex_, parameterIndex_;
  std::vector<std::vector<int>> byState_;
  std::vector<int> anyState_;
};

template <>
struct FieldCodec<std::shared_ptr<AnimatorController>> {
  static bool Read(const Json& j, std::shared_ptr<AnimatorController>& out, LoadContext& ctx, std::string& err);
};

}  // namespace bt
