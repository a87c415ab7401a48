/*
 * Builds one set of sprite atlases on demand, replaces it when the engine or its resource root has
 * changed since loading, and answers name lookups from it.
 */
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
  // The game has one store for its whole run; another engine, or another store, gets its own atlases.
  Engine& engine = Engine::Get();
  // Destroys the old manager, so a reference kept from an earlier call dangles afterwards.
  if (slot && (slot->engine_ != engine.Serial() || slot->root_ != engine.GetResources().Root())) slot.reset();
  if (!slot) {
    slot = std::make_unique<SpriteManager>();
    slot->Init();
  }
  return *slot;
}

void SpriteManager::ResetForTests() { Slot().reset(); }

// Appends without clearing, so a second call on the same object would list the atlases twice.
void SpriteManager::Init() {
  Resources& resources = Engine::Get().GetResources();
  root_ = resources.Root();
  engine_ = Engine::Get().Serial();
  for (const char* path : {"Atlas/numbers", "Atlas/alphabat", "Atlas/BG"})
    list_atlas.push_back(resources.Load<SpriteAtlas>(path));
}

std::shared_ptr<const Sprite> SpriteManager::GetSprite(std::string_view _name) const {
  // A name present in two atlases resolves to the earlier one.
  for (const auto& atlas : list_atlas)
    if (atlas)
      if (auto sprite = atlas->Find(_name)) return sprite;
  return nullptr;
}

}  // namespace bt
