#pragma once
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Template.h"
#include "support/TestEngine.h"

namespace bt::test {

// Builds a scene from JSON text as the engine loads a scene file; fails the test if it does not parse or
// logs a problem.
inline void BuildSceneText(TestEngine& t, const std::string& json, const std::string& name = "scene.json") {
  std::string err;
  auto scene = Template::FromText(json, name, &err);
  ASSERT_NE(scene, nullptr) << err;
  SceneLoader::BuildScene(*scene);
  ASSERT_TRUE(t.log.empty()) << t.log.front();
}

// Instantiates a template from JSON text; null (and a failed expectation) if it does not parse.
inline SceneObject* InstantiateText(const std::string& json, const std::string& name = "fixture.json") {
  std::string err;
  auto tmpl = Template::FromText(json, name, &err);
  EXPECT_NE(tmpl, nullptr) << err;
  return tmpl ? Engine::Get().Instantiate(tmpl.get()) : nullptr;
}

}  // namespace bt::test
