#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/engine/Math.h"

struct SDL_Surface;

namespace bt {

class SpriteAtlas;

// A named rectangle of an atlas page.
struct Sprite {
  std::string name;
  const SpriteAtlas* atlas = nullptr;  // the atlas keeps its sprites alive
  SDL_Surface* surface = nullptr;      // a picture of its own (film frames), drawn instead of an atlas page
  int x = 0, y = 0, w = 0, h = 0;      // page pixels, from the top left
  Vec2 pivot{0.5f, 0.5f};              // normalised, (0,0) = bottom left
  float ppu = 100;                     // pixels per world unit
  Vec2 WorldSize() const { return {w / ppu, h / ppu}; }
};

// An atlas: one PNG page and its named sprites ("Atlas/numbers" and the like).
class SpriteAtlas {
 public:
  ~SpriteAtlas();
  static std::shared_ptr<SpriteAtlas> Load(const std::filesystem::path& manifest, std::string* error);
  std::shared_ptr<const Sprite> Find(std::string_view name) const;
  const std::string& Path() const { return path_; }
  SDL_Surface* Page() const { return page_; }
  const std::unordered_map<std::string, std::shared_ptr<Sprite>>& Sprites() const { return sprites_; }

 private:
  std::string path_;
  SDL_Surface* page_ = nullptr;
  std::unordered_map<std::string, std::shared_ptr<Sprite>> sprites_;
};

}  // namespace bt
