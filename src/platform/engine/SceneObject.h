#pragma once
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace bt {

class Scene;

// A node of the scene graph: name, tag, active flag, transform, components and children.
class SceneObject : public EngineObject {
 public:
  explicit SceneObject(std::string name = "GameObject");
  ~SceneObject() override;
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  std::string name;
  std::string tag;

  // Active flags.
  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool on);

  // Hierarchy. Children are owned by their parent; roots by their scene.
  SceneObject* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<SceneObject>>& Children() const { return children_; }
  size_t ChildCount() const { return children_.size(); }
  SceneObject* Child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  SceneObject* FindChild(std::string_view childName) const;
  // Moves this object under `parent` (null: a root of the parent's... or of its own scene).
  void SetParent(SceneObject* parent, bool worldPositionStays = true);
  bool IsDescendantOf(const SceneObject* other) const;
  Scene* GetScene() const { return scene_; }
  bool IsDestroyed() const { return !IsAlive(); }
  // Destroyed, or its disable hooks are running on the way there: it takes no new children or components.
  bool IsGoing() const { return going_ || !IsAlive(); }

  // Transform.
  Vec3 LocalPosition() const { return localPosition_; }
  Vec3 LocalEulerAngles() const { return localEuler_; }
  Vec3 LocalScale() const { return localScale_; }
  void SetLocalPosition(Vec3 p) {
    if (p == localPosition_) return;
    localPosition_ = p;
    MarkWorldDirty();
  }
  void SetLocalEulerAngles(Vec3 e) {
    if (e == localEuler_) return;
    localEuler_ = e;
    MarkWorldDirty();
  }
  void SetLocalScale(Vec3 s) {
    if (s == localScale_) return;
    localScale_ = s;
    MarkWorldDirty();
  }
  Mat4 LocalMatrix() const { return Mat4::TRS(localPosition_, localEuler_, localScale_); }
  // Kept from call to call; a change of this object's transform or parent marks it and its subtree.
  const Mat4& WorldMatrix() const;
  Vec3 Position() const;
  void SetPosition(Vec3 world);
  // World rotation as Euler angles; exact for rotations about z, which is all 2D scenes use.
  Vec3 EulerAngles() const;
  void SetEulerAngles(Vec3 world);
  Vec3 LossyScale() const;

  // Components.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    AttachComponent(std::move(c));
    return raw;
  }
  void AttachComponent(std::unique_ptr<Component> c);
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  }
  // Depth first, this object first; inactive objects are skipped unless asked for.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    return FindInSubtree<T>(this, includeInactive);
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    if (!includeInactive && !ActiveInHierarchy()) return out;
    CollectInSubtree<T>(this, includeInactive, out);
    return out;
  }

  // Calls fn on this object and every descendant, depth first.
  template <class F>
  void Walk(F&& fn, bool includeInactive = true) {
    if (!includeInactive && !activeSelf_) return;
    fn(*this);
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->Walk(fn, includeInactive);
  }

 private:
  friend class Scene;
  friend class Engine;
  template <class T>
  static T* FindInSubtree(const SceneObject* o, bool includeInactive) {
    if (!includeInactive && !o->activeSelf_) return nullptr;
    if (auto* t = o->GetComponent<T>()) return t;
    for (auto& ch : o->children_)
      if (auto* t = FindInSubtree<T>(ch.get(), includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  static void CollectInSubtree(const SceneObject* o, bool includeInactive, std::vector<T*>& out) {
    if (!includeInactive && !o->activeSelf_) return;
    o->GetComponents<T>(out);
    for (auto& ch : o->children_) CollectInSubtree<T>(ch.get(), includeInactive, out);
  }
  void SetSceneRecursive(Scene* s);
  void NotifyActiveChanged(bool wasActive);

  bool activeSelf_ = true;
  bool going_ = false;
  SceneObject* parent_ = nullptr;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPosition_{};
  Vec3 localEuler_{};
  Vec3 localScale_{1, 1, 1};
  // A dirty object's whole subtree is dirty too, so marking stops at the first dirty one.
  void MarkWorldDirty();
  mutable Mat4 world_;
  mutable bool worldDirty_ = true;
};

}  // namespace bt
