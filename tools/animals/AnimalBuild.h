#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bt {

// Builds the animal content of the resource store from the art folder (rig.json, names.json, aNN/ with one
// SVG per part and an optional rig.json of overrides) and the clip sources:
//   <res>/Animal/Clips/<clip>.anim.json     the shared clips
//   <res>/Animal/Characters/Animal_NN.json  one template per animal identity
// Everything is read and checked before anything is written, so a broken source leaves the store as it was.
// Throws ToolError ("<file>: <reason>").
class AnimalBuild {
 public:
  static constexpr const char* kClipFolder = "Animal/Clips";
  static constexpr const char* kTemplateFolder = "Animal/Characters";
  static const std::vector<std::string>& ClipNames();

  // The number of templates written.
  static int Run(const std::filesystem::path& art, const std::filesystem::path& clips,
                 const std::filesystem::path& res);
};

}  // namespace bt
