#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Template.h"

namespace bt::test {

// A small test animal, laid out like the real templates:
//   root  SortingGroup "sort", ClipAnimation "ani" (all nine clips), AnimationController (index, refs)
//   ├ body   SpriteRenderer; the clips move its local scale y (idle: 1 -> 2 over its loop)
//   │ └ head SpriteRenderer
//   ├ hidden SpriteRenderer, inactive (not gathered)
//   ├ Center the centre point (trans_center)
//   └ ZzzPos at (0.5, 2, 0): where the sleep mark sits
// Clip lengths in seconds; "idle" and "sleep" loop, the others play once.
struct FixtureClips {
  static constexpr float idle = 1.0f, idle2 = 0.5f, once = 0.5f, sleepy = 1.0f, sleep = 2.0f, aMoment = 0.5f;
};

struct FixtureAnimalOptions {
  int index = 0;
  std::string name = "TestAnimal";
  bool storedRenderers = false;  // the template stores its renderer list (body only)
  bool withSprites = true;       // false: no sprite renderers at all
};

inline std::string FixtureAnimalJson(const FixtureAnimalOptions& o) {
  auto clip = [](const char* name, float length, const char* wrap, float top) {
    const std::string len = std::to_string(length);
    return std::string(R"({"name": ")") + name + R"(", "length": )" + len + R"(, "wrap": ")" + wrap +
           R"(", "curves": [{"path": "body", "property": "localScale.y", "keys": [[0, 1], [)" + len + ", " +
           std::to_string(top) + "]]}]}";
  };
  using C = FixtureClips;
  const std::string clips = "[" + clip("idle", C::idle, "loop", 2) + ", " + clip("idle2", C::idle2, "once", 3) + ", " +
                            clip("sad", C::once, "once", 4) + ", " + clip("happy", C::once, "once", 5) + ", " +
                            clip("hi", C::once, "once", 6) + ", " + clip("rhythm", C::once, "once", 7) + ", " +
                            clip("sleepy", C::sleepy, "once", 8) + ", " + clip("sleep", C::sleep, "loop", 9) + ", " +
                            clip("aMoment", C::aMoment, "once", 10) + "]";
  const std::string renderer = o.withSprites ? R"({"type": "SpriteRenderer", "id": "bodySp"})" : "";
  const std::string headRenderer = o.withSprites ? R"({"type": "SpriteRenderer"})" : "";
  return std::string(R"({"root": {"name": ")") + o.name + R"(", "components": [
      {"type": "SortingGroup", "id": "sort"},
      {"type": "ClipAnimation", "id": "ani", "playAutomatically": false, "clips": )" +
         clips + R"(},
      {"type": "AnimationController", "index": )" +
         std::to_string(o.index) +
         R"(, "sorting": {"ref": "sort"}, "ani": {"ref": "ani"}, "trans_center": {"ref": "center"})" +
         (o.storedRenderers ? R"(, "list_childSp": [{"ref": "bodySp"}])" : "") + R"(}],
    "children": [
      {"name": "body", "components": [)" +
         renderer + R"(],
       "children": [{"name": "head", "components": [)" +
         headRenderer + R"(]}]},
      {"name": "hidden", "active": false, "components": [)" +
         headRenderer + R"(]},
      {"id": "center", "name": "Center", "position": [0, 1, 0]},
      {"name": "ZzzPos", "position": [0.5, 2, 0]}]}})";
}

// The sleep mark: Idle (no clip) -isStart-> SleepBubble (loop 2 s) -isBubble-> SleepBubblePop (0.5 s) -> back;
// AwakeBubble (1 s) falls back to Idle. A child "bubble" with a sprite renderer.
inline std::string FixtureSleepMarkJson() {
  return R"({"root": {"name": "SleepMark", "components": [{"type": "Animator", "controller": {
  "parameters": ["isStart", "isBubble"],
  "defaultState": "Idle",
  "states": [
    {"name": "Idle"},
    {"name": "SleepBubble", "clip": {"wrap": "loop", "length": 2,
      "curves": [{"path": "bubble", "property": "localScale", "keys": [[0, 0.5], [1, 1], [2, 0.5]]}]}},
    {"name": "SleepBubblePop", "clip": {"length": 0.5,
      "curves": [{"path": "bubble", "property": "color.a", "keys": [[0, 1], [0.5, 0]]}]}},
    {"name": "AwakeBubble", "clip": {"length": 1,
      "curves": [{"path": "bubble", "property": "localPosition.y", "keys": [[0, 0], [1, 3]]}]}}],
  "transitions": [
    {"from": "Idle", "to": "SleepBubble", "trigger": "isStart"},
    {"from": "SleepBubble", "to": "SleepBubblePop", "trigger": "isBubble"},
    {"from": "SleepBubblePop", "to": "SleepBubble", "exitTime": 1},
    {"from": "AwakeBubble", "to": "Idle", "exitTime": 1}]}}],
  "children": [{"name": "bubble", "components": [{"type": "SpriteRenderer"}]}]}})";
}

inline void WriteFixtureFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Writes "<root>/Animal/SleepMark.json" (the path the characters load their sleep mark from).
inline void WriteFixtureSleepMark(const std::filesystem::path& root) {
  WriteFixtureFile(root / "Animal" / "SleepMark.json", FixtureSleepMarkJson());
}

// Writes the animal as the template resource `resourcePath` ("Animal/Test/a00" -> "<root>/Animal/Test/a00.json").
inline void WriteFixtureAnimal(const std::filesystem::path& root, const std::string& resourcePath,
                               const FixtureAnimalOptions& o = {}) {
  WriteFixtureFile(root / (resourcePath + ".json"), FixtureAnimalJson(o));
}

// Writes `count` animals "<loadPath>a00", "<loadPath>a01", ... with the identities 0, 1, ... and the sleep
// mark; returns the template names in order, for a roster's "loadObjectName".
inline std::vector<std::string> WriteFixtureRoster(const std::filesystem::path& root,
                                                   const std::string& loadPath = "Animal/Test/", int count = 20) {
  WriteFixtureSleepMark(root);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(std::string(i < 10 ? "a0" : "a") + std::to_string(i));
    FixtureAnimalOptions o;
    o.index = i;
    o.name = "Animal" + std::to_string(i);
    WriteFixtureAnimal(root, loadPath + names.back(), o);
  }
  return names;
}

// The roster component of a scene file that loads those animals, e.g. in "components": [ ... ].
inline std::string FixtureRosterComponentJson(const std::vector<std::string>& names,
                                              const std::string& loadPath = "Animal/Test/") {
  std::string list;
  for (auto& n : names) list += (list.empty() ? "\"" : ", \"") + n + "\"";
  return R"({"type": "AnimationListController", "loadPath": ")" + loadPath + R"(", "loadObjectName": [)" + list + "]}";
}

// Builds the animal straight from its text, as a root of the active scene.
inline SceneObject* MakeFixtureAnimal(const FixtureAnimalOptions& o = {}) {
  std::string err;
  auto t = Template::FromText(FixtureAnimalJson(o), o.name + ".json", &err);
  return t ? Engine::Get().Instantiate(t.get()) : nullptr;
}

}  // namespace bt::test
