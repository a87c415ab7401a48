#pragma once
#include <memory>
#include <string>

#include "platform/draw/Graphic.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Template.h"
#include "platform/engine/Schema.h"
#include "support/TestEngine.h"

namespace bt::test {

// The smallest drawable: a colour and a sprite, drawn nowhere.
class AnimTestGraphic : public Graphic {
  BT_COMPONENT(AnimTestGraphic)
 public:
  void CollectDraw(DrawList&) override {}
};

// Counts the messages it receives by name.
class AnimMessageCounter : public Behaviour {
  BT_COMPONENT(AnimMessageCounter)
 public:
  int rollFinish = 0;
  int other = 0;
  void RollFinish() { ++rollFinish; }
  void Other() { ++other; }
};

inline SceneObject* BuildTemplate(const std::string& json, const std::string& name = "fixture.json") {
  std::string err;
  auto t = Template::FromText(json, name, &err);
  if (!t) return nullptr;
  return Engine::Get().Instantiate(t.get());
}

}  // namespace bt::test
