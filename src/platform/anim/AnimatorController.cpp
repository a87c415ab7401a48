/*
 * Reads state machine controllers from JSON and indexes them for look-up. FromJson takes
 * parameters, then states, then transitions, because transitions refer to the first two by name
 * and store them as indices. Finish builds the name maps and the transition lists behind
 * FindState, FindParameter and TransitionsFrom, so it must run again after a change to the states,
 * parameters or transitions. Files and controllers written in place both pass through FromJson,
 * which gives either a complete controller or null with a message.
 */
#include "platform/anim/AnimatorController.h"

#include "platform/engine/Log.h"

#include <cmath>
#include <string>
#include <unordered_set>

#include "platform/engine/Engine.h"
#include "platform/engine/JsonFile.h"

namespace bt {
namespace {

// Registered during static initialization, like the clip loader, so that Resources can turn
// ".controller.json" files into controllers.
struct Registration {
  Registration() {
    Resources::RegisterLoader<AnimatorController>(
        ".controller.json",
        [](const std::filesystem::path& f, std::string* e) { return AnimatorController::LoadFile(f, e); });
  }
} registration;

// A clip written inside a state falls back to the state's name, so it needs no "name" of its own.
// Null is valid and gives a state without a clip. `where` is only passed on for messages.
bool ReadClip(const Json& j, const std::string& where, const std::string& stateName,
              std::shared_ptr<AnimationClip>& out, std::string& err) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (j.is_string()) {
    Engine* e = Engine::Current();
    out = e ? e->GetResources().Load<AnimationClip>(j.get<std::string>()) : nullptr;
    if (!out) {
      err = "clip not found: " + Log::Quote(j.get<std::string>());
      return false;
    }
    return true;
  }
  std::string why;
  out = AnimationClip::FromJson(j, where, stateName, &why);
  if (!out) {
    err = "clip: " + why;
    return false;
  }
  return true;
}

}  // namespace

bool AnimatorStateDef::Loops() const {
  // The state's own setting, stored as 0 or 1, beats the clip; a negative value defers to the
  // clip's wrap mode. So a state with loop 0 does not loop even if its clip does, and a state with
  // neither a setting nor a clip does not loop.
  if (loop >= 0) return loop == 1;
  return clip && (clip->wrapMode == WrapMode::Loop || clip->wrapMode == WrapMode::PingPong);
}

int AnimatorController::FindState(std::string_view name) const {
  auto it = stateIndex_.find(name);
  return it == stateIndex_.end() ? -1 : it->second;
}

int AnimatorController::FindParameter(std::string_view name) const {
  auto it = parameterIndex_.find(name);
  return it == parameterIndex_.end() ? -1 : it->second;
}

const std::vector<int>& AnimatorController::TransitionsFrom(int state) const {
  // Gives out-of-range states, such as -1 from a failed FindState, an empty list that outlives the
  // call, since the result is a reference.
  static const std::vector<int> none;
  return state >= 0 && state < static_cast<int>(byState_.size()) ? byState_[static_cast<size_t>(state)] : none;
}

// Clears everything before rebuilding, so it can run repeatedly; FromJson calls it twice.
void AnimatorController::Finish() {
  stateIndex_.clear();
  parameterIndex_.clear();
  for (size_t i = 0; i < states.size(); ++i) stateIndex_.emplace(states[i].name, static_cast<int>(i));
  // emplace keeps the first entry for a repeated name. FromJson refuses repeated states but not
  // repeated parameters, so of two equal names both resolve to the lower index.
  for (size_t i = 0; i < parameters.size(); ++i) parameterIndex_.emplace(parameters[i], static_cast<int>(i));
  byState_.assign(states.size(), {});
  anyState_.clear();
  // The lists hold indices into `transitions` in their original order, which keeps the order of
  // the data within each list. Transitions from state 0, from any state, and from state 0 again
  // give byState_[0] = {0, 2} and anyState_ = {1}.
  for (size_t t = 0; t < transitions.size(); ++t) {
    const int from = transitions[t].from;
    // A negative `from` means any state. One past the last state is left out of both lists, so it
    // can't index outside byState_.
    if (from < 0) anyState_.push_back(static_cast<int>(t));
    else if (static_cast<size_t>(from) < states.size())
      byState_[static_cast<size_t>(from)].push_back(static_cast<int>(t));
  }
}

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const Json& j, const std::string& where,
                                                                 std::string* error) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<AnimatorController> {
    if (error) *error = why;
    return nullptr;
  };
  if (!j.is_object()) return fail("a controller must be a JSON object");
  // Unknown fields are refused up front, so a misspelt "transitions" can't pass as a controller
  // without any.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "parameters" && it.key() != "states" && it.key() != "transitions" && it.key() != "defaultState")
      return fail("unknown controller field " + Log::Quote(it.key()));
  auto c = std::make_shared<AnimatorController>();

  if (auto p = j.find("parameters"); p != j.end()) {
    if (!p->is_array()) return fail("parameters must be a list");
    if (p->size() > kMaxParameters) return fail("more than " + std::to_string(kMaxParameters) + " parameters");
    for (auto& e : *p) {
      if (e.is_string()) c->parameters.push_back(e.get<std::string>());
      // value() would throw on a "type" that is not a string.
      else if (e.is_object() && e.contains("name") && e["name"].is_string() &&
               (!e.contains("type") || e["type"] == "trigger"))
        c->parameters.push_back(e["name"].get<std::string>());
      else return fail("a parameter is a trigger name or {\"name\": n, \"type\": \"trigger\"}");
    }
  }

  auto states = j.find("states");
  if (states == j.end() || !states->is_array() || states->empty())
    return fail("a controller needs a non-empty list of states");
  if (states->size() > kMaxStates) return fail("more than " + std::to_string(kMaxStates) + " states");
  std::unordered_set<std::string> names;
  for (size_t i = 0; i < states->size(); ++i) {
    const Json& s = (*states)[i];
    const std::string at = "state " + std::to_string(i) + ": ";
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || s["name"].get<std::string>().empty())
      return fail(at + "a state needs a name");
    AnimatorStateDef def;
    // Taken before the loop because the fields may come in any order, and both ReadClip and the
    // messages below need the name.
    def.name = s["name"].get<std::string>();
    for (auto it = s.begin(); it != s.end(); ++it) {
      std::string err;
      if (it.key() == "name") continue;
      if (it.key() == "clip") {
        if (!ReadClip(*it, where, def.name, def.clip, err)) return fail("state " + Log::Quote(def.name) + ": " + err);
      } else if (it.key() == "speed") {
        if (!JsonFloat(*it, def.speed, 1e6))
          return fail("state " + Log::Quote(def.name) + ": speed must be a number from -1e6 to 1e6");
      } else if (it.key() == "loop") {
        if (!it->is_boolean()) return fail("state " + Log::Quote(def.name) + ": loop must be true or false");
        // Written only when the key is present, so Loops() can tell "not given" from an explicit
        // false.
        def.loop = it->get<bool>() ? 1 : 0;
      } else {
        return fail("state " + Log::Quote(def.name) + ": unknown key " + Log::Quote(it.key()));
      }
    }
    // Transitions name their states, so a duplicate would make them ambiguous. The check must come
    // before the move below, which empties def.name.
    if (!names.insert(def.name).second) return fail("two states named " + Log::Quote(def.name));
    c->states.push_back(std::move(def));
  }
  // Needed this early: the default state and the transitions below resolve names through the maps
  // built here.
  c->Finish();

  if (auto d = j.find("defaultState"); d != j.end()) {
    if (!d->is_string() || c->FindState(d->get<std::string>()) < 0) return fail("defaultState names no state");
    c->defaultState = c->FindState(d->get<std::string>());
  }

  if (auto t = j.find("transitions"); t != j.end()) {
    if (!t->is_array()) return fail("transitions must be a list");
    if (t->size() > kMaxTransitions) return fail("more than " + std::to_string(kMaxTransitions) + " transitions");
    for (size_t i = 0; i < t->size(); ++i) {
      const Json& e = (*t)[i];
      const std::string at = "transition " + std::to_string(i) + ": ";
      if (!e.is_object()) return fail(at + "expected an object");
      AnimatorTransition tr;
      for (auto it = e.begin(); it != e.end(); ++it) {
        const std::string& k = it.key();
        if (k == "from") {
          if (!it->is_string()) return fail(at + "from must be a state name or \"*\"");
          // "*" leaves tr.from at its initial value, just as leaving out "from" does.
          if (it->get<std::string>() != "*") {
            tr.from = c->FindState(it->get<std::string>());
            if (tr.from < 0) return fail(at + "no state " + Log::Quote(it->get<std::string>()));
          }
        } else if (k == "to") {
          // States are all known by now, so a transition may name any of them, whatever their
          // order in the list.
          if (!it->is_string() || c->FindState(it->get<std::string>()) < 0) return fail(at + "to must name a state");
          tr.to = c->FindState(it->get<std::string>());
        } else if (k == "trigger") {
          if (!it->is_string() || c->FindParameter(it->get<std::string>()) < 0)
            return fail(at + "trigger must name a parameter");
          tr.trigger = c->FindParameter(it->get<std::string>());
        } else if (k == "exitTime") {
          if (!JsonFloat(*it, tr.exitTime) || tr.exitTime < 0)
            return fail(at + "exitTime must be a number from 0 to 1e9");
          // A separate flag, because 0 is a valid exit time and can't stand for "none".
          tr.hasExitTime = true;
        } else if (k == "toSelf") {
          if (!it->is_boolean()) return fail(at + "toSelf must be true or false");
          tr.toSelf = it->get<bool>();
        } else {
          return fail(at + "unknown key " + Log::Quote(k));
        }
      }
      // These two checks wait until all keys are read, since their order is free. A transition
      // with neither a trigger nor an exit time has no condition to fire on and is refused.
      if (!e.contains("to")) return fail(at + "a transition needs \"to\"");
      if (tr.trigger < 0 && !tr.hasExitTime) return fail(at + "a transition needs a trigger or an exitTime");
      c->transitions.push_back(tr);
    }
  }
  // The first call saw no transitions. Without this one TransitionsFrom would give an empty list
  // for every state.
  c->Finish();
  return c;
}

std::shared_ptr<AnimatorController> AnimatorController::LoadFile(const std::filesystem::path& file,
                                                                 std::string* error) {
  Json j;
  if (!ReadJsonFile(file, j, error)) return nullptr;
  std::string err;
  auto c = FromJson(j, file.string(), &err);
  // ReadJsonFile reports its own errors above; only messages from FromJson get the file name put
  // in front here.
  if (!c && error) *error = file.string() + ": " + err;
  return c;
}

bool FieldCodec<std::shared_ptr<AnimatorController>>::Read(const Json& j, std::shared_ptr<AnimatorController>& out,
                                                           LoadContext& ctx, std::string& err) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (j.is_string()) {
    Engine* e = Engine::Current();
    // Without a running engine nothing can be loaded by path, and the result is the same "not
    // found" error as for a missing resource.
    out = e ? e->GetResources().Load<AnimatorController>(j.get<std::string>()) : nullptr;
    if (!out) {
      err = "controller not found: " + Log::Quote(j.get<std::string>());
      return false;
    }
    return true;
  }
  std::string why;
  // Anything but null or a string lands here; FromJson itself refuses values that aren't objects,
  // so no type check is needed first.
  out = AnimatorController::FromJson(j, ctx.file, &why);
  if (!out) {
    err = "controller: " + why;
    return false;
  }
  return true;
}

}  // namespace bt
