#pragma once
#include "platform/engine/Template.h"

namespace bt {

class SceneObject;

// Builds objects from data files. Problems are logged, one line each, naming the file, the object and the
// field; whatever else the file holds still loads.
class SceneLoader {
 public:
  static constexpr int kMaxDepth = 64;
  static void BuildScene(const Template& file);
  static SceneObject* BuildTemplate(const Template& file, SceneObject* parent);
  static SceneObject* Copy(const SceneObject& original, SceneObject* parent);
};

}  // namespace bt
