/*
 * Keeps a named list of root objects and owns them through unique_ptr, so destroying the scene
 * also destroys its roots and their subtrees.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"

namespace bt {

// A loaded scene: owns its root objects.
class Scene {
 public:
  explicit Scene(std::string name, bool persistent = false) : name_(std::move(name)), persistent_(persistent) {}
  const std::string& Name() const { return name_; }
  bool Persistent() const { return persistent_; }
  const std::vector<std::unique_ptr<SceneObject>>& Roots() const { return roots_; }

 private:
  // SetParent moves roots in and out of roots_ directly.
  friend class SceneObject;
  friend class Engine;
  std::string name_;
  bool persistent_;
  std::vector<std::unique_ptr<SceneObject>> roots_;
};

}  // namespace bt
