/*
 * Reads and checks the shared clip sources, then rewrites them against the rig's object paths.
 * Load sends each name through ReadSource, which parses one JSON file, throws ToolError at the
 * first mistake it finds and notes which (part, property) channels the clip keys. Output is built
 * only after all sources are read, because each clip must also key the channels that the others
 * move. The rig has to be loaded first, since it decides which part names are valid and what their
 * paths are.
 */
#include "AnimalClipSet.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "ToolError.h"

namespace bt {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The channels a flat character moves.
const std::set<std::string> kProperties = {"localPosition.x", "localPosition.y", "localEulerAngles.z",
                                           "localScale.x",    "localScale.y",    "localScale",
                                           "color.a"};

// The value that leaves a part as the rig has it: an offset of 0 for position and rotation, a
// factor of 1 for the three localScale properties (matched by prefix), and for color.a the part's
// own starting alpha, so a part hidden in the rig stays hidden.
double RestValue(const std::string& property, const RigNode& part) {
  if (property == "color.a") return part.visible ? 1.0 : 0.0;
  return property.rfind("localScale", 0) == 0 ? 1.0 : 0.0;
}

struct Source {
  std::string name;
  fs::path file;
  json clip;
  std::set<std::pair<std::string, std::string>> channels;  // (part, property)
};

Source ReadSource(const fs::path& folder, const std::string& name, const AnimalRig& rig) {
  Source s{name, folder / (name + ".anim.json"), {}, {}};
  const std::string file = s.file.string();
  std::ifstream in(s.file);
  if (!in) throw ToolError(file, "cannot read (every animal needs the clip '" + name + "')");
  s.clip = json::parse(in, nullptr, false);
  if (s.clip.is_discarded()) throw ToolError(file, "not valid JSON");
  if (!s.clip.is_object()) throw ToolError(file, "expected a clip object");
  for (auto it = s.clip.begin(); it != s.clip.end(); ++it)
    if (it.key() != "name" && it.key() != "length" && it.key() != "wrap" && it.key() != "curves")
      throw ToolError(file, "unknown field '" + it.key() + "' (known: name, length, wrap, curves)");
  if (s.clip.value("name", std::string()) != name)
    throw ToolError(file, "the clip's name must be \"" + name + "\", as its file");
  // On a non-const object [] adds a null for a missing field, and the type check then refuses it;
  // the lookup of curves below relies on the same.
  const json& len = s.clip["length"];
  if (!len.is_number() || !(len.get<double>() > 0)) throw ToolError(file, "length must be a number of seconds above 0");
  const double length = len.get<double>();
  const std::string wrap = s.clip.value("wrap", std::string());
  if (wrap != "once" && wrap != "loop") throw ToolError(file, "wrap must be \"once\" or \"loop\"");
  const json& curves = s.clip["curves"];
  if (!curves.is_array() || curves.empty()) throw ToolError(file, "curves must be a non-empty list");
  for (size_t i = 0; i < curves.size(); ++i) {
    const json& c = curves[i];
    const std::string at = "curve " + std::to_string(i);
    if (!c.is_object()) throw ToolError(file, at + ": expected an object");
    for (auto it = c.begin(); it != c.end(); ++it)
      if (it.key() != "path" && it.key() != "property" && it.key() != "keys" && it.key() != "interp")
        throw ToolError(file, at + ": unknown field '" + it.key() + "' (known: path, property, keys, interp)");
    const std::string part = c.value("path", std::string());
    const RigNode* node = rig.Find(part);
    if (!node || node->anchor) throw ToolError(file, at + ": unknown part '" + part + "'");
    const std::string property = c.value("property", std::string());
    if (!kProperties.count(property))
      throw ToolError(file, at + " (" + part + "): unknown property '" + property + "'");
    // insert reports false for a pair already in the set, so a second curve on one channel stops
    // here. The finished set later tells Load which channels this clip leaves alone.
    if (!s.channels.insert({part, property}).second)
      throw ToolError(file, at + ": " + part + " " + property + " is keyed twice");
    if (c.contains("interp")) {
      const json& m = c["interp"];
      if (!m.is_string() || (m != "linear" && m != "smooth" && m != "step"))
        throw ToolError(file, at + ": interp must be \"linear\", \"smooth\" or \"step\"");
    }
    const json& keys = c["keys"];
    if (!keys.is_array() || keys.empty())
      throw ToolError(file, at + ": keys must be a non-empty list of [time, value]");
    // Starting at -1 lets a first key at time 0 pass. The tolerance below accepts an end time that
    // is off by rounding only: with length 0.5, a key at 0.5000005 passes and one at 0.51 throws.
    double last = -1;
    for (size_t k = 0; k < keys.size(); ++k) {
      const json& key = keys[k];
      if (!key.is_array() || key.size() != 2 || !key[0].is_number() || !key[1].is_number() ||
          !std::isfinite(key[0].get<double>()) || !std::isfinite(key[1].get<double>()))
        throw ToolError(file, at + " key " + std::to_string(k) + ": expected [time, value]");
      const double t = key[0].get<double>();
      if (t < last || t < 0 || t > length + 1e-6)
        throw ToolError(file, at + " key " + std::to_string(k) + ": times must rise and stay within the clip's length");
      last = t;
    }
    // A loop starts its next cycle where it began; a jump there would show every cycle.
    if (wrap == "loop" && std::abs(keys.front()[1].get<double>() - keys.back()[1].get<double>()) > 1e-6)
      throw ToolError(file, at + " (" + part + " " + property + "): a loop must end where it starts");
  }
  return s;
}

}  // namespace

AnimalClipSet AnimalClipSet::Load(const fs::path& folder, const std::vector<std::string>& names, const AnimalRig& rig) {
  std::vector<Source> sources;
  // The union of the channels of all clips. It must be complete before the first clip is built,
  // hence two loops over the clips instead of one.
  std::set<std::pair<std::string, std::string>> all;
  for (const std::string& name : names) {
    sources.push_back(ReadSource(folder, name, rig));
    all.insert(sources.back().channels.begin(), sources.back().channels.end());
  }
  AnimalClipSet set;
  for (Source& s : sources) {
    json out = {{"name", s.name}, {"length", s.clip["length"]}, {"wrap", s.clip["wrap"]}, {"relative", true}};
    json curves = json::array();
    // Alpha belongs to the object with the sprite, so for a joint color.a goes to
    // "rig/body/head/art" while its transform curves go to "rig/body/head". For a part without
    // sub-parts both paths are the same.
    auto emit = [&](const std::string& part, const std::string& property, json keys, const json* interp) {
      json c = {{"path", property == "color.a" ? rig.SpritePathOf(part) : rig.PathOf(part)},
                {"property", property},
                {"keys", std::move(keys)}};
      if (interp) c["interp"] = *interp;
      curves.push_back(std::move(c));
    };
    for (const json& c : s.clip["curves"]) {
      const json* interp = c.contains("interp") ? &c["interp"] : nullptr;
      emit(c["path"].get<std::string>(), c["property"].get<std::string>(), c["keys"], interp);
    }
    // If just one clip turns ear_l, each other clip gets the single key [0, 0] for that rotation
    // here. Find cannot return null, because ReadSource accepted the part against the same rig.
    for (const auto& [part, property] : all)
      if (!s.channels.count({part, property}))
        emit(part, property, json::array({json::array({0, RestValue(property, *rig.Find(part))})}), nullptr);
    out["curves"] = std::move(curves);
    set.clips_.push_back({s.name, std::move(out)});
  }
  return set;
}

}  // namespace bt
