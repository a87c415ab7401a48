#include "core/SpriteManager.h"

#include "platform/draw/SpriteAtlas.h"
#include "platform/engine/Engine.h"

namespace bt {

std::unique_ptr<SpriteManager>& SpriteManager::Slot() {
  static std::unique_ptr<SpriteManager> instance;
  return instance;
}

SpriteManager& SpriteManager::Instance() {
  auto& slot = Slot();
  // The game has one store for its whole run; a different one (another engine in a test) gets its own atlases.
  if (slot && slot->root_ != Engine::Get().GetResources().Root()) slot.reset();
  if (!slot) {
    slot = std::make_unique<SpriteManager>();
    slot->Init();
  }
  return *slot;
}

void SpriteManager::ResetForTests() { Slot().reset(); }

void SpriteManager::Init() {
  Resources& resources = Engine::Get().GetResources();
  root_ = resources.Root();
  for (const char* path : {"Atlas/numbers", "Atlas/alphabat", "Atlas/BG"})
    list_atlas.push_back(resources.Load<SpriteAtlas>(path));
}

std::shared_ptr<const Sprite> SpriteManager::GetSprite(std::string_view _name) const {
  for (const auto& atlas : list_atlas)
    if (atlas)
      if (auto sprite = atlas->Find(_name)) return sprite;
  return nullptr;
}

}  // namespace bt
