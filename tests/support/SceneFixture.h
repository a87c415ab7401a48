#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ads/FakeAdSdk.h"
#include "support/StoreWriter.h"
#include "support/TestEngine.h"

namespace bt::test {

// A headless engine over a resource store of the test's own (a temporary folder, written through `store`),
// with the game's process-wide objects reset and ads going to a fake SDK. The scene and panel fixtures
// build on it.
class SceneFixture : public ::testing::Test {
 protected:
  static constexpr float kFps = 64;  // keeps frame-time sums exact in float

  SceneFixture();
  ~SceneFixture() override;

  void Write(const std::string& path, const std::string& text) { store.Text(path, text); }
  void Frames(int n) { t.Frames(n, kFps); }
  void Seconds(double s) { t.Seconds(s, kFps); }

  std::shared_ptr<FakeAdSdk> sdk = std::make_shared<FakeAdSdk>();
  TestEngine t;
  std::filesystem::path res;
  StoreWriter store;
};

}  // namespace bt::test
