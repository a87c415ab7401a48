#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw/Sprite.h"

namespace bt {

// A film: a frame rate and a list of PNG frames, from a manifest
// {"fps": 12, "width": W, "height": H, "frames": ["Intro/000.png", ...]} (frames relative to the manifest's folder).
// Frames are decoded when first asked for and only the last few are kept: a whole film of full-screen
// frames would not fit the memory budget.
class FilmClip {
 public:
  static std::shared_ptr<FilmClip> Load(const std::filesystem::path& manifest, std::string* error);

  double Fps() const { return fps_; }
  int Width() const { return width_; }
  size_t FrameCount() const { return frames_.size(); }
  // Seconds from the first frame's start to the last frame's end.
  double Length() const { return static_cast<double>(frames_.size()) / fps_; }

  // The picture of frame i as a sprite with its own picture (pivot centre, 100 pixels per unit). The sprite
  // keeps its picture alive for as long as anyone holds it. Null when the frame cannot be decoded (logged once
  // per frame) or i is out of range.
  std::shared_ptr<const Sprite> FrameSprite(size_t i) const;

 private:
  double fps_ = 12;
  int width_ = 0, height_ = 0;
  std::string name_;
  std::vector<std::filesystem::path> frames_;
  struct Decoded {
    size_t index = 0;
    std::shared_ptr<const Sprite> sprite;
  };
  mutable std::vector<Decoded> recent_;  // the last two decoded frames
  mutable std::vector<bool> failed_;
};

}  // namespace bt
