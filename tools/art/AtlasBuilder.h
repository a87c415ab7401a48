#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bt {

struct AtlasOptions {
  std::vector<std::filesystem::path> folders;  // SVG sources; later folders' atlas.json override earlier ones
  std::filesystem::path manifest;              // res/Atlas/<name>.json; the page is <name>.png beside it
  std::optional<double> scale;                 // overrides atlas.json "scale"
  int padding = 2;
  int maxSide = 4096;
};

struct AtlasSettings {
  double ppu = 100.0;
  double scale = 1.0;
  std::map<std::string, std::pair<double, double>> pivots;
  std::map<std::string, double> scales;
  std::map<std::string, std::filesystem::path> origin;  // which atlas.json named a sprite, for errors
};

// Rasterises folders of SVG files into one atlas page and its manifest.
class AtlasBuilder {
 public:
  // Returns the manifest written. Throws ToolError "<file>: <reason>"; nothing is written then.
  static nlohmann::json Build(const AtlasOptions& options);

  // Reads one folder's atlas.json on top of `settings`.
  static void ReadSettings(const std::filesystem::path& file, AtlasSettings& settings);
};

}  // namespace bt
