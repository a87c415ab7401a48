#pragma once
#include <memory>

#include "core/GameEnvironment.h"
#include "core/SpriteManager.h"
#include "platform/ads/OfflineAdSdk.h"
#include "platform/engine/Engine.h"
#include "platform/ui/UiInput.h"
#include "support/TestEngine.h"

namespace bt::test {

// What the window's and the renderers' tests start from: the game's shared state made fresh and test ads on a
// manual clock (the SDK is returned), then an engine of the screen's size with the game's touch input.
inline std::shared_ptr<OfflineAdSdk> FreshGameState() {
  GameEnvironment::ResetForTests();
  SpriteManager::ResetForTests();
  OfflineAdSdk::Options o;
  o.manualClock = true;
  auto sdk = std::make_shared<OfflineAdSdk>(o);
  AdSdk::SetInstance(sdk);
  return sdk;
}

inline std::unique_ptr<TestEngine> GameEngine(int w, int h) {
  EngineOptions eo;
  eo.screenWidth = w;
  eo.screenHeight = h;
  auto t = std::make_unique<TestEngine>(eo);
  UiInput::Install(**t);
  return t;
}

// Once the engine is gone: no ads, and the shared state fresh for the next test.
inline void EndGameState() {
  AdSdk::SetInstance(nullptr);
  GameEnvironment::ResetForTests();
  SpriteManager::ResetForTests();
}

}  // namespace bt::test
