// bt_atlas: draws folders of SVG files into one sprite atlas page and its manifest.
//
//   bt_atlas [--scale S] [--max-size N] <svg-folder>... <out-manifest.json>
//
// Every <name>.svg in the folders becomes the sprite <name>. The page is written beside the
// manifest as <manifest name>.png, e.g. res/Atlas/BG.json + res/Atlas/BG.png.
// An optional atlas.json in a folder sets, for the whole atlas:
//   {"ppu": 100, "scale": 1.0, "pivots": {"<name>": [0.5, 0.0]}, "scales": {"<name>": 0.25}}
// ppu: pixels per world unit at scale 1 (default 100); scale: raster scale of every SVG (default 1,
// --scale overrides it); pivots: normalised, (0,0) bottom-left, default centre; scales: extra
// per-sprite raster factor. The manifest's ppu is ppu x the sprite's raster scale, so the raster
// scale changes the sharpness of a sprite, never its world size.
// A broken source prints one line "<file>: <reason>" and exits with 1, writing nothing.
#include <cstdlib>
#include <iostream>
#include <string>

#include "ToolError.h"
#include "AtlasBuilder.h"

namespace {

int Usage() {
  std::cerr << "usage: bt_atlas [--scale S] [--max-size N] <svg-folder>... <out-manifest.json>\n";
  return 2;
}

bool ParseNumber(const std::string& text, double& out) {
  try {
    size_t used = 0;
    out = std::stod(text, &used);
    return used == text.size() && out > 0;
  } catch (const std::exception&) { return false; }
}

}  // namespace

int main(int argc, char** argv) {
  bt::AtlasOptions options;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    double value = 0;
    if (arg == "--scale" || arg == "--max-size") {
      if (i + 1 >= argc || !ParseNumber(argv[i + 1], value)) {
        std::cerr << "bt_atlas: " << arg << " needs a number above 0\n";
        return 2;
      }
      ++i;
      if (arg == "--scale") {
        options.scale = value;
      } else {
        options.maxSide = static_cast<int>(value);
      }
    } else if (arg.starts_with("--")) {
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() < 2) return Usage();
  options.manifest = paths.back();
  paths.pop_back();
  options.folders.assign(paths.begin(), paths.end());
  try {
    bt::AtlasBuilder::Build(options);
  } catch (const bt::ToolError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << options.manifest.string() << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
