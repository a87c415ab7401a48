/*
 * Gives each scene test a clean start and leaves nothing behind in the process-wide objects, with
 * resources loaded from the fixture's own root.
 */
#include "support/SceneFixture.h"

#include "core/GameEnvironment.h"
#include "core/SpriteManager.h"

namespace bt::test {

SceneFixture::SceneFixture() : res(t.dir / "res"), store(res) {
  GameEnvironment::ResetForTests();
  SpriteManager::ResetForTests();
  AdSdk::SetInstance(sdk);
  std::filesystem::create_directories(res);
  t->GetResources().SetRoot(res);
  t->GetResources().ClearCache();
}

SceneFixture::~SceneFixture() {
  // The engine goes first, while the ad SDK is still set.
  t.engine.reset();
  AdSdk::SetInstance(nullptr);
  GameEnvironment::ResetForTests();
  SpriteManager::ResetForTests();
}

}  // namespace bt::test
