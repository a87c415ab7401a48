/*
 * Builds the game's animal resources from art and clip sources and returns how many animals there
 * are. Run loads the names, the shared rig and the clips, then checks each animal's folder and
 * builds its template in memory. Writing starts only after all of that has succeeded, so a broken
 * source throws ToolError before any output is touched.
 */
#include "AnimalBuild.h"

#include <cstdio>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "AnimalClipSet.h"
#include "ToolError.h"
#include "AnimalRig.h"
#include "AnimalTemplate.h"

namespace bt {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Writes beside the target and renames, so that a reader never sees half a file.
void WriteJson(const fs::path& target, const json& j) {
  std::error_code ec;
  // A failure here is not reported by itself; opening the file below then fails and throws.
  fs::create_directories(target.parent_path(), ec);
  // The temporary file lies in the target's own folder, so the rename stays within one file
  // system.
  const fs::path tmp = target.string() + ".tmp";
  {
    // The inner block closes the stream, so that buffered bytes are in the file before it is
    // renamed.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << j.dump() << "\n";
    if (!out) throw ToolError(target.string(), "cannot write");
  }
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw ToolError(target.string(), "cannot write: " + ec.message());
  }
}

// Identity -> animal name, from names.json ({"0": "bear", ...}); identities run from 0 without gaps.
std::map<int, std::string> ReadNames(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw ToolError(file.string(), "cannot read");
  // Parsing is told not to throw; broken JSON comes back as a discarded value and gets the same
  // error as a wrong shape.
  const json j = json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.empty())
    throw ToolError(file.string(), "expected {\"0\": \"name\", ...}");
  std::map<int, std::string> names;
  for (auto it = j.begin(); it != j.end(); ++it) {
    // Stays -1 when stoi throws. stoi stops at the first character that is no digit, so "3x" would
    // pass as 3 without the check of the used length.
    int id = -1;
    try {
      size_t used = 0;
      id = std::stoi(it.key(), &used);
      if (used != it.key().size()) id = -1;
    } catch (const std::exception&) {}
    // Two digits at most, to match art folders such as a07.
    if (id < 0 || id > 99) throw ToolError(file.string(), "'" + it.key() + "' is not an identity 0 to 99");
    if (!it->is_string() || it->get<std::string>().empty())
      throw ToolError(file.string(), "identity " + it.key() + ": expected a name");
    names[id] = it->get<std::string>();
  }
  // The ids are distinct and not negative, so n names without a gap are exactly 0 to n - 1. With 0
  // and 2 given, the size is 2 and 1 is found missing.
  for (int i = 0; i < static_cast<int>(names.size()); ++i)
    if (!names.count(i))
      throw ToolError(file.string(),
                      "identity " + std::to_string(i) + " is missing; identities run from 0 without gaps");
  return names;
}

}  // namespace

// The list is static, so the returned reference stays valid for callers that keep it.
const std::vector<std::string>& AnimalBuild::ClipNames() {
  static const std::vector<std::string> names = {"idle",   "idle2",  "sad",   "happy",  "hi",
                                                 "rhythm", "sleepy", "sleep", "aMoment"};
  return names;
}

int AnimalBuild::Run(const fs::path& art, const fs::path& clips, const fs::path& res) {
  const auto names = ReadNames(art / "names.json");
  const AnimalRig shared = AnimalRig::Load(art / "rig.json");
  const AnimalClipSet clipSet = AnimalClipSet::Load(clips, ClipNames(), shared);

  std::vector<std::string> clipPaths;
  // Templates refer to a clip by its folder and name, without the .anim.json ending of the written
  // file.
  for (const auto& c : clipSet.Clips()) clipPaths.push_back(std::string(kClipFolder) + "/" + c.name);

  std::vector<std::pair<fs::path, json>> outputs;
  for (const auto& c : clipSet.Clips()) outputs.push_back({res / kClipFolder / (c.name + ".anim.json"), c.data});
  for (const auto& [id, name] : names) {
    char folderName[8];
    std::snprintf(folderName, sizeof folderName, "a%02d", id);
    const fs::path folder = art / folderName;
    if (!fs::is_directory(folder))
      throw ToolError(folder.string(), "missing: the art of identity " + std::to_string(id) + " (" + name + ")");
    // A copy for each animal, so that one animal's overrides do not carry over to the next.
    AnimalRig rig = shared;
    if (fs::exists(folder / "rig.json")) rig.ApplyOverrides(folder / "rig.json");
    // Anchors are nodes without a picture; every other node needs an SVG with its name in this
    // animal's own folder.
    for (const RigNode& n : rig.Nodes())
      if (!n.anchor && !fs::is_regular_file(folder / (n.name + ".svg")))
        throw ToolError(folder.string(), "no art for part '" + n.name + "' (" + n.name + ".svg)");
    outputs.push_back(
        {res / kTemplateFolder / (AnimalTemplate::Name(id) + ".json"), AnimalTemplate::Build(rig, id, clipPaths)});
  }
  for (const auto& [file, j] : outputs) WriteJson(file, j);
  return static_cast<int>(names.size());
}

}  // namespace bt
