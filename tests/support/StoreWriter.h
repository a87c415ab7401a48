#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/draw/Image.h"

namespace bt::test {

// Writes the small resource stores the tests load from: text files, atlases, quiet clips and films, each at
// its resource path under one root.
class StoreWriter {
 public:
  struct SpriteRect {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
    float ppu = 0;  // 0: the loader's default
  };

  explicit StoreWriter(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& Root() const { return root_; }

  // "<root>/<path>", with its folders.
  void Text(const std::string& path, const std::string& text) const;
  // "Atlas/<name>.png" and "Atlas/<name>.json": a page and its sprites. false if the page could not be written.
  bool Atlas(const std::string& name, const Image& page, const std::vector<SpriteRect>& sprites) const;
  // The same on a page of one colour (straight RGBA).
  bool Atlas(const std::string& name, int pageW, int pageH, uint32_t rgba,
             const std::vector<SpriteRect>& sprites) const;
  // A quiet mono WAV at "<path>.wav".
  void Clip(const std::string& path, float seconds) const;
  // A film manifest "<path>.json" of `frames` frames, each a w x h picture of its own colour (frame i is
  // red i * 40), in the folder "<path>/".
  void Film(const std::string& path, int frames, double fps, int w = 8, int h = 8) const;

 private:
  std::filesystem::path root_;
};

// A w x h PNG of one colour (straight RGBA); false if it could not be written.
bool WriteSolidPng(const std::filesystem::path& file, int w, int h, uint32_t r, uint32_t g, uint32_t b,
                   uint32_t a = 255);

}  // namespace bt::test
