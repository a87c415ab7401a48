#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw/Sprite.h"
#include "platform/draw/SpriteAtlas.h"

namespace bt {

// Looks sprites up by name in the game's atlases ("Atlas/numbers", "Atlas/alphabat", "Atlas/BG", searched in
// that order). Plain object, loaded on first use.
class SpriteManager {
 public:
  static SpriteManager& Instance();
  // Tests only: drops the loaded atlases so that the next Instance() loads them from the current engine.
  static void ResetForTests();

  // In loading order; an atlas that failed to load stays as an empty entry.
  std::vector<std::shared_ptr<const SpriteAtlas>> list_atlas;

  void Init();
  std::shared_ptr<const Sprite> GetSprite(std::string_view _name) const;

 private:
  static std::unique_ptr<SpriteManager>& Slot();
  std::filesystem::path root_;
  uint64_t engine_ = 0;  // the Serial of the engine whose store it loaded
};

}  // namespace bt
