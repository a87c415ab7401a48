/*
 * Implements the scene graph node: activation, moves between owners, and world transforms. Whether
 * an object is active depends on its whole parent chain, so SetActive and SetParent record the old
 * state first and pass it to NotifyActiveChanged, which runs the hooks through the subtree if the
 * result differs. World matrices are cached: a change marks the subtree dirty, and WorldMatrix
 * recomputes on demand.
 */
#include "platform/engine/Behaviour.h"
#include "platform/engine/SceneObject.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

namespace bt {

SceneObject::SceneObject(std::string n) : name(std::move(n)) {}

SceneObject::~SceneObject() {
  // Children first, then our components, so that nothing sees a half-destroyed parent.
  children_.clear();
  components_.clear();
}

bool SceneObject::ActiveInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (!o->activeSelf_) return false;
  return IsAlive();
}

void SceneObject::SetActive(bool on) {
  if (on == activeSelf_) return;
  // Must be read before the flag changes. Under an inactive parent the state is false before and
  // after, so no hook runs.
  const bool was = ActiveInHierarchy();
  activeSelf_ = on;
  NotifyActiveChanged(was);
}

void SceneObject::NotifyActiveChanged(bool wasActive) {
  const bool now = ActiveInHierarchy();
  if (wasActive == now) return;
  Engine* e = Engine::Current();
  // Every descendant whose own flags allow it changes with us.
  std::vector<SceneObject*> stack{this};
  // The last child pushed is popped first, so an object comes before its descendants but siblings
  // are visited in reverse order.
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    // An object switched off by its own flag was inactive before and stays so, and the same holds
    // for its subtree.
    if (o != this && !o->activeSelf_) continue;
    // Indexing stays valid if a hook adds a component and the vector reallocates; an iterator
    // would not.
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->destroyed_) continue;
      // Deactivating an object ends the frame tasks of its behaviours, disabled ones too: they run tasks as well.
      if (!now)
        if (auto* b = dynamic_cast<Behaviour*>(c)) b->StopAllTasks();
      if (!c->enabled_) continue;
      if (now) {
        if (e) e->BecameActive(c);
        else c->OnEnable();
      } else {
        c->OnDisable();
      }
    }
    for (auto& ch : o->children_) stack.push_back(ch.get());
  }
}

// Takes the first live child that matches each part and does not backtrack: if the first "a" has
// no "b", "a/b" gives null even when a second "a" has one.
SceneObject* SceneObject::FindChild(std::string_view childName) const {
  // "a/b/c" walks down by names.
  const SceneObject* cur = this;
  size_t start = 0;
  // The <= treats a trailing slash as one more, empty part: "a/" looks for a child of "a" with an
  // empty name.
  while (cur && start <= childName.size()) {
    size_t slash = childName.find('/', start);
    std::string_view part =
        childName.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    const SceneObject* next = nullptr;
    for (auto& ch : cur->children_)
      if (ch->IsAlive() && ch->name == part) {
        next = ch.get();
        break;
      }
    cur = next;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return const_cast<SceneObject*>(cur);
}

// An object counts as its own descendant; a null argument gives false.
bool SceneObject::IsDescendantOf(const SceneObject* other) const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (o == other) return true;
  return false;
}

void SceneObject::SetSceneRecursive(Scene* s) {
  scene_ = s;
  for (auto& c : children_) c->SetSceneRecursive(s);
}

void SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
  // Under a destroyed parent the object would be freed with it while the engine still lists its behaviours.
  if (parent == parent_ || parent == this || (parent && (parent->IsGoing() || parent->IsDescendantOf(this))) ||
      IsDestroyed())
    return;
  // The world values must be read while the old parent chain is still in place.
  const Vec3 worldPos = Position();
  const Vec3 worldEuler = EulerAngles();
  const Vec3 worldScale = LossyScale();
  const bool wasActive = ActiveInHierarchy();

  // Take ourselves out of our current owner.
  std::unique_ptr<SceneObject> self;
  auto take = [&](std::vector<std::unique_ptr<SceneObject>>& list) {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == this; });
    if (it != list.end()) {
      // Ownership moves to self before the erase; erasing the slot first would delete this object.
      self = std::move(*it);
      list.erase(it);
    }
  };
  if (parent_) take(parent_->children_);
  else if (scene_) take(scene_->roots_);
  if (!self) return;

  parent_ = parent;
  // The cached matrix was built on the old parent. Marking it also keeps the rule that no clean
  // object sits under a dirty one, whatever state the new parent is in.
  MarkWorldDirty();
  if (parent) {
    SetSceneRecursive(parent->scene_);
    parent->children_.push_back(std::move(self));
  } else {
    Scene* s = scene_ ? scene_ : (Engine::Current() ? Engine::Current()->ActiveScene() : nullptr);
    SetSceneRecursive(s);
    if (s) s->roots_.push_back(std::move(self));
  }
  if (worldPositionStays) {
    SetPosition(worldPos);
    SetEulerAngles(worldEuler);
    const Vec3 ps = parent ? parent->LossyScale() : Vec3(1, 1, 1);
    // A world scale of 2 under a parent scale of 4 becomes a local scale of 0.5. For a parent
    // scale of 0 the world value is used as it is, which avoids dividing by zero.
    auto div = [](float a, float b) { return b == 0 ? a : a / b; };
    SetLocalScale({div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)});
  }
  // Comes last, so that the hooks see the object in its new place.
  NotifyActiveChanged(wasActive);
}

// The recursion brings the ancestors up to date first, so an object never becomes clean under a
// dirty parent. MarkWorldDirty relies on this when it stops early.
const Mat4& SceneObject::WorldMatrix() const {
  if (worldDirty_) {
    world_ = parent_ ? parent_->WorldMatrix() * LocalMatrix() : LocalMatrix();
    worldDirty_ = false;
  }
  return world_;
}

void SceneObject::MarkWorldDirty() {
  if (worldDirty_) return;
  worldDirty_ = true;
  for (auto& c : children_) c->MarkWorldDirty();
}

Vec3 SceneObject::Position() const {
  return parent_ ? parent_->WorldMatrix().TransformPoint(localPosition_) : localPosition_;
}

void SceneObject::SetPosition(Vec3 world) {
  SetLocalPosition(parent_ ? parent_->WorldMatrix().Inverse().TransformPoint(world) : world);
}

// Adds the angles along the chain: a parent at 30 degrees about z and a child at 15 give 45.
Vec3 SceneObject::EulerAngles() const {
  Vec3 e = localEuler_;
  for (const SceneObject* p = parent_; p; p = p->parent_) e += p->localEuler_;
  return e;
}

void SceneObject::SetEulerAngles(Vec3 world) {
  Vec3 pe = parent_ ? parent_->EulerAngles() : Vec3{};
  SetLocalEulerAngles(world - pe);
}

// Multiplies axis by axis and ignores rotation, so skew from a rotated child of an unevenly scaled
// parent does not show.
Vec3 SceneObject::LossyScale() const {
  Vec3 s = localScale_;
  for (const SceneObject* p = parent_; p; p = p->parent_)
    s = {s.x * p->localScale_.x, s.y * p->localScale_.y, s.z * p->localScale_.z};
  return s;
}

void SceneObject::AttachComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  // The owner must be set before the engine is told about the component.
  raw->owner_ = this;
  components_.push_back(std::move(c));
  if (IsGoing()) {
    // It goes with its object at the end of the frame and never runs; the engine must not list it.
    raw->destroyed_ = true;
    raw->MarkDead();
    return;
  }
  if (Engine* e = Engine::Current()) {
    e->RegisterComponent(raw);
    // A component on an inactive object is only registered here; NotifyActiveChanged reports it
    // when the object becomes active.
    if (raw->IsActiveAndEnabled()) e->BecameActive(raw);
  }
}

}  // namespace bt
