/*
 * Turns parsed JSON documents into live scene objects with components, and copies existing object
 * trees. Building walks the JSON recursively and shares one LoadContext, which carries the current
 * names for error messages, the ids seen so far and the fixups to run at the end. Copying walks
 * live objects instead and records each original with its copy in a RemapTable. Both work in two
 * passes, first creating everything and then settling references, and both passes lie between
 * SuspendAwake and ResumeAwake. Bad input is reported through the context and skipped, so the rest
 * still loads.
 */
#include "platform/engine/SceneLoader.h"

#include "platform/engine/Engine.h"
#include "platform/engine/JsonFile.h"
#include "platform/engine/Log.h"
#include "platform/engine/FieldCodec.h"
#include "platform/engine/TypeRegistry.h"

namespace bt {
namespace {

// Its constructor registers the Template loader during static initialization, so no explicit call
// is needed. keepLoaded stays at its default of true.
struct Registration {
  Registration() {
    Resources::RegisterLoader<Template>(
        ".json", [](const std::filesystem::path& f, std::string* e) { return Template::FromFile(f.string(), e); });
  }
} registration;

// A missing key leaves that part of the transform as the object was created with, and a value that
// fails to read is reported without being applied.
void ReadTransform(const Json& j, SceneObject* o, LoadContext& ctx) {
  auto vec = [&](const char* key, auto apply) {
    auto it = j.find(key);
    if (it == j.end()) return;
    Vec3 v;
    std::string err;
    ctx.fieldName = key;
    if (FieldCodec<Vec3>::Read(*it, v, ctx, err)) apply(v);
    else ctx.Error(err);
  };
  vec("position", [&](Vec3 v) { o->SetLocalPosition(v); });
  vec("rotation", [&](Vec3 v) { o->SetLocalEulerAngles(v); });
  vec("scale", [&](Vec3 v) { o->SetLocalScale(v); });
}

// Without a known type nothing is created. After that, a bad field costs only itself: the
// component is still attached with the fields that could be read.
void BuildComponent(const Json& j, SceneObject* o, LoadContext& ctx) {
  ctx.fieldName = "components";
  if (!j.is_object()) {
    ctx.Error("a component must be an object");
    return;
  }
  auto t = j.find("type");
  if (t == j.end() || !t->is_string()) {
    ctx.Error("a component without a type");
    return;
  }
  const TypeInfo* info = TypeRegistry::Instance().Find(t->get<std::string>());
  if (!info) {
    ctx.Error("unknown component type " + Log::Quote(t->get<std::string>()));
    return;
  }
  std::unique_ptr<Component> c = info->create();
  // Ownership moves to the object at the end, but the component itself does not move, so this
  // pointer stays valid in ctx.components. If an id repeats, the later component replaces the
  // earlier one there.
  Component* raw = c.get();
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "type") continue;
    ctx.fieldName = info->name + "." + key;
    if (key == "id") {
      if (!it->is_string()) ctx.Error("an id must be a string");
      else ctx.components[it->get<std::string>()] = raw;
      continue;
    }
    if (key == "enabled") {
      bool on = true;
      std::string err;
      if (FieldCodec<bool>::Read(*it, on, ctx, err)) raw->SetEnabled(on);
      else ctx.Error(err);
      continue;
    }
    const FieldInfo* f = info->FindField(key);
    if (!f) {
      ctx.Error("unknown field");
      continue;
    }
    std::string err;
    if (!f->read(*raw, *it, ctx, err)) ctx.Error(err);
  }
  // Attached last, so the object receives the component with its fields and enabled state already
  // read.
  o->AttachComponent(std::move(c));
}

SceneObject* BuildObject(const Json& j, SceneObject* parent, LoadContext& ctx, int depth) {
  if (!j.is_object()) {
    ctx.fieldName = "objects";
    ctx.Error("an object must be a JSON object");
    return nullptr;
  }
  std::string name = "GameObject";
  if (auto it = j.find("name"); it != j.end()) {
    if (it->is_string()) name = it->get<std::string>();
    else {
      ctx.fieldName = "name";
      ctx.Error("expected a string");
    }
  }
  ctx.objectName = name;
  // The top object has depth 0, so depths 0 to kMaxDepth are built. The check precedes
  // CreateObject, so a refused object leaves nothing behind and its whole subtree is skipped.
  if (depth > SceneLoader::kMaxDepth) {
    ctx.fieldName = "children";
    ctx.Error("nested deeper than " + std::to_string(SceneLoader::kMaxDepth) + " levels; skipped");
    return nullptr;
  }
  SceneObject* o = Engine::Get().CreateObject(name, parent);
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    ctx.objectName = name;
    ctx.fieldName = key;
    // These keys are handled outside this loop; without the skip they would be reported as
    // unknown.
    if (key == "name" || key == "position" || key == "rotation" || key == "scale" || key == "components" ||
        key == "children")
      continue;
    if (key == "id") {
      if (it->is_string()) ctx.objects[it->get<std::string>()] = o;
      else ctx.Error("an id must be a string");
    } else if (key == "tag") {
      if (it->is_string()) o->tag = it->get<std::string>();
      else ctx.Error("expected a string");
    } else if (key == "active") {
      if (it->is_boolean()) o->SetActive(it->get<bool>());
      else ctx.Error("expected true or false");
    } else {
      ctx.Error("unknown key");
    }
  }
  ReadTransform(j, o, ctx);
  if (auto it = j.find("components"); it != j.end()) {
    if (!it->is_array()) {
      ctx.fieldName = "components";
      ctx.Error("expected a list");
    } else
      for (auto& c : *it) {
        ctx.objectName = name;
        BuildComponent(c, o, ctx);
      }
  }
  if (auto it = j.find("children"); it != j.end()) {
    if (!it->is_array()) {
      ctx.objectName = name;
      ctx.fieldName = "children";
      ctx.Error("expected a list");
    } else
      for (auto& c : *it) BuildObject(c, o, ctx, depth + 1);
  }
  return o;
}

// Must run once the whole tree exists, because a fixup may need an id that appears later in the
// document than the place that refers to it.
void Finish(LoadContext& ctx) {
  for (size_t i = 0; i < ctx.fixups.size(); ++i) ctx.fixups[i]();
  ctx.fixups.clear();
}

}  // namespace

void SceneLoader::BuildScene(const Template& file) {
  LoadContext ctx;
  ctx.file = file.path;
  Engine::Get().SuspendAwake();
  auto it = file.doc.find("objects");
  if (it == file.doc.end() || !it->is_array()) {
    ctx.fieldName = "objects";
    ctx.Error("a scene needs a list of objects");
  } else {
    for (auto& o : *it) BuildObject(o, nullptr, ctx, 0);
  }
  Finish(ctx);
  Engine::Get().ResumeAwake();
}

SceneObject* SceneLoader::BuildTemplate(const Template& file, SceneObject* parent) {
  LoadContext ctx;
  ctx.file = file.path;
  auto it = file.doc.find("root");
  if (it == file.doc.end()) {
    ctx.fieldName = "root";
    ctx.Error("a template needs a root object");
    return nullptr;
  }
  // The missing-root return comes before this call, so each SuspendAwake here is matched by a
  // ResumeAwake. A root that is not an object still passes through both and gives null.
  Engine::Get().SuspendAwake();
  SceneObject* root = BuildObject(*it, parent, ctx, 0);
  Finish(ctx);
  Engine::Get().ResumeAwake();
  return root;
}

namespace {
SceneObject* CopyObject(const SceneObject& src, SceneObject* parent, RemapTable& table, std::vector<Component*>& made,
                        bool isRoot) {
  SceneObject* o = Engine::Get().CreateObject(isRoot ? src.name + "(Clone)" : src.name, parent);
  // Entered before components and children are visited; components get entries of their own below.
  // The table is complete only when the outermost call returns.
  table.map[&src] = o;
  o->tag = src.tag;
  if (!src.ActiveSelf()) o->SetActive(false);
  o->SetLocalPosition(src.LocalPosition());
  o->SetLocalEulerAngles(src.LocalEulerAngles());
  o->SetLocalScale(src.LocalScale());
  for (auto& c : src.Components()) {
    if (!c->IsAlive() || !c->Type()) continue;
    auto copy = c->Type()->clone(*c);
    table.map[c.get()] = copy.get();
    // The raw pointer outlives the move below, since the object takes over the same component.
    // Copy uses this list for its second pass.
    made.push_back(copy.get());
    o->AttachComponent(std::move(copy));
  }
  for (auto& ch : src.Children())
    if (ch->IsAlive()) CopyObject(*ch, o, table, made, false);
  return o;
}
}  // namespace

SceneObject* SceneLoader::Copy(const SceneObject& original, SceneObject* parent) {
  RemapTable table;
  std::vector<Component*> made;
  Engine::Get().SuspendAwake();
  SceneObject* root = CopyObject(original, parent, table, made, true);
  // References into the copied subtree follow the copy; references outside it stay.
  for (Component* c : made) {
    for (auto& f : c->Type()->fields)
      if (f.remap) f.remap(*c, table);
    c->OnCloned();
  }
  Engine::Get().ResumeAwake();
  return root;
}

}  // namespace bt
