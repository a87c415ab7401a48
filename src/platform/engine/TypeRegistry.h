#pragma once
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace bt {

using Json = nlohmann::json;

// While a file is being loaded: resolves references by id once every object exists.
class LoadContext {
 public:
  std::string file;
  std::string objectName;
  std::string fieldName;
  // id -> object / component of the file being loaded
  std::unordered_map<std::string, SceneObject*> objects;
  std::unordered_map<std::string, Component*> components;
  std::vector<std::function<void()>> fixups;
  int errors = 0;

  void Error(const std::string& reason);
  SceneObject* ResolveObject(const std::string& id) const;
  Component* ResolveComponent(const std::string& id) const;
};

// Maps a live subtree to its copy while instantiating, so that references inside it follow the copy.
struct RemapTable {
  std::unordered_map<const EngineObject*, EngineObject*> map;
  template <class T>
  T* Find(T* p) const {
    auto it = map.find(p);
    return it == map.end() ? p : static_cast<T*>(it->second);
  }
};

// How one kind of field is read from a data file and remapped on copy. Specialise for new kinds.
template <class T, class Enable = void>
struct FieldCodec;

template <>
struct FieldCodec<bool> {
  static bool Read(const Json& j, bool& out, LoadContext&, std::string& err) {
    if (!j.is_boolean()) { err = "expected true or false"; return false; }
    out = j.get<bool>();
    return true;
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static bool Read(const Json& j, T& out, LoadContext&, std::string& err) {
    if (!j.is_number()) { err = "expected a number"; return false; }
    const double v = j.get<double>();
    if constexpr (std::is_integral_v<T>) {
      if (!j.is_number_integer() && v != static_cast<double>(static_cast<long long>(v))) { err = "expected a whole number"; return false; }
      if (v < static_cast<double>(std::numeric_limits<T>::lowest()) || v > static_cast<double>(std::numeric_limits<T>::max())) {
        err = "number out of range";
        return false;
      }
    } else if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max())) {
      err = "number out of range";
      return false;
    }
    out = static_cast<T>(v);
    return true;
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static bool Read(const Json& j, T& out, LoadContext& ctx, std::string& err) {
    int v = 0;
    if (!FieldCodec<int>::Read(j, v, ctx, err)) return false;
    out = static_cast<T>(v);
    return true;
  }
};

template <>
struct FieldCodec<std::string> {
  static bool Read(const Json& j, std::string& out, LoadContext&, std::string& err) {
    if (!j.is_string()) { err = "expected a string"; return false; }
    out = j.get<std::string>();
    return true;
  }
};

bool ReadFloats(const Json& j, float* out, int n, std::string& err);

template <>
struct FieldCodec<Vec2> {
  static bool Read(const Json& j, Vec2& out, LoadContext&, std::string& err) { return ReadFloats(j, &out.x, 2, err); }
};
template <>
struct FieldCodec<Vec3> {
  static bool Read(const Json& j, Vec3& out, LoadContext&, std::string& err) {
    if (j.is_number()) { float s = 0; if (!ReadFloats(Json::array({j}), &s, 1, err)) return false; out = Vec3(s); return true; }
    if (j.is_array() && j.size() == 2) { out.z = 0; return ReadFloats(j, &out.x, 2, err); }
    return ReadFloats(j, &out.x, 3, err);
  }
};
// Colours: [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Color> {
  static bool Read(const Json& j, Color& out, LoadContext&, std::string& err);
};

// References: {"ref": "id"} names an object or a component of the same file; a component reference that names
// an object takes that object's first component of the field's type. null is allowed and means none.
template <>
struct FieldCodec<Ref<SceneObject>> {
  static bool Read(const Json& j, Ref<SceneObject>& out, LoadContext& ctx, std::string& err);
  static void Remap(Ref<SceneObject>& r, const RemapTable& t) { r = Ref<SceneObject>(t.Find(r.Get())); }
};

bool ReadRefId(const Json& j, std::string& id, std::string& err);

template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static bool Read(const Json& j, Ref<T>& out, LoadContext& ctx, std::string& err) {
    if (j.is_null()) { out = nullptr; return true; }
    std::string id;
    if (!ReadRefId(j, id, err)) return false;
    const std::string file = ctx.file, objectName = ctx.objectName, field = ctx.fieldName;
    ctx.fixups.push_back([&out, &ctx, id, file, objectName, field] {
      T* found = nullptr;
      if (Component* c = ctx.ResolveComponent(id)) found = dynamic_cast<T*>(c);
      else if (SceneObject* o = ctx.ResolveObject(id)) found = o->template GetComponent<T>();
      if (!found) {
        ctx.objectName = objectName;
        ctx.fieldName = field;
        ctx.Error("reference to nothing: '" + id + "'");
        return;
      }
      out = Ref<T>(found);
    });
    return true;
  }
  static void Remap(Ref<T>& r, const RemapTable& t) { r = Ref<T>(t.Find(r.Get())); }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static bool Read(const Json& j, std::vector<T>& out, LoadContext& ctx, std::string& err) {
    if (!j.is_array()) { err = "expected a list"; return false; }
    out.clear();
    out.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i)
      if (!FieldCodec<T>::Read(j[i], out[i], ctx, err)) { err = "element " + std::to_string(i) + ": " + err; return false; }
    return true;
  }
  static void Remap(std::vector<T>& v, const RemapTable& t) {
    if constexpr (requires(T& x) { FieldCodec<T>::Remap(x, t); })
      for (auto& x : v) FieldCodec<T>::Remap(x, t);
  }
};

template <class T, size_t N>
struct FieldCodec<std::array<T, N>> {
  static bool Read(const Json& j, std::array<T, N>& out, LoadContext& ctx, std::string& err) {
    if (!j.is_array() || j.size() > N) { err = "expected a list of at most " + std::to_string(N); return false; }
    for (size_t i = 0; i < j.size(); ++i)
      if (!FieldCodec<T>::Read(j[i], out[i], ctx, err)) { err = "element " + std::to_string(i) + ": " + err; return false; }
    return true;
  }
  static void Remap(std::array<T, N>& v, const RemapTable& t) {
    if constexpr (requires(T& x) { FieldCodec<T>::Remap(x, t); })
      for (auto& x : v) FieldCodec<T>::Remap(x, t);
  }
};

// Assets by resource path: any type with a loader registered in Resources.
template <class T>
struct FieldCodec<std::shared_ptr<T>> {
  static bool Read(const Json& j, std::shared_ptr<T>& out, LoadContext&, std::string& err) {
    if (j.is_null()) { out = nullptr; return true; }
    if (!j.is_string()) { err = "expected a resource path"; return false; }
    out = Engine::Get().GetResources().Load<std::remove_const_t<T>>(j.get<std::string>());
    if (!out) { err = "resource not found: '" + j.get<std::string>() + "'"; return false; }
    return true;
  }
};

struct FieldInfo {
  std::string name;
  std::function<bool(Component&, const Json&, LoadContext&, std::string&)> read;
  std::function<void(Component&, const RemapTable&)> remap;  // null when the field holds no references
};

struct MessageInfo {
  std::string name;
  std::function<void(Component&, const MessageArg&)> call;
};

struct TypeInfo {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  std::function<std::unique_ptr<Component>(const Component&)> clone;
  std::vector<FieldInfo> fields;
  std::vector<MessageInfo> messages;
  const FieldInfo* FindField(std::string_view n) const;
  const MessageInfo* FindMessage(std::string_view n) const;
};

// The one registry of component types; loading, messages and copies all go through it.
class TypeRegistry {
 public:
  static TypeRegistry& Instance();
  void Add(std::unique_ptr<TypeInfo> info);
  const TypeInfo* Find(std::string_view name) const;
  std::vector<const TypeInfo*> All() const;

 private:
  std::unordered_map<std::string, std::unique_ptr<TypeInfo>> types_;
};

// Handed to a component's Describe function to name its fields and messages.
template <class T>
class Schema {
 public:
  explicit Schema(TypeInfo& info) : info_(info) {}

  template <class F>
  Schema& Field(std::string name, F T::*member) {
    FieldInfo f;
    f.name = name;
    f.read = [member](Component& c, const Json& j, LoadContext& ctx, std::string& err) {
      return FieldCodec<F>::Read(j, static_cast<T&>(c).*member, ctx, err);
    };
    if constexpr (requires(F& x, const RemapTable& t) { FieldCodec<F>::Remap(x, t); })
      f.remap = [member](Component& c, const RemapTable& t) { FieldCodec<F>::Remap(static_cast<T&>(c).*member, t); };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  // A numeric field whose value must lie in [min, max].
  template <class F>
  Schema& Field(std::string name, F T::*member, double min, double max) {
    FieldInfo f;
    f.name = name;
    f.read = [member, min, max](Component& c, const Json& j, LoadContext& ctx, std::string& err) {
      F v{};
      if (!FieldCodec<F>::Read(j, v, ctx, err)) return false;
      if (static_cast<double>(v) < min || static_cast<double>(v) > max) {
        err = "number out of range [" + Json(min).dump() + ", " + Json(max).dump() + "]";
        return false;
      }
      static_cast<T&>(c).*member = v;
      return true;
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  // A field read through a setter (for values that must be applied, not just stored).
  template <class F>
  Schema& Property(std::string name, void (T::*setter)(F)) {
    using V = std::remove_cvref_t<F>;
    FieldInfo f;
    f.name = name;
    f.read = [setter](Component& c, const Json& j, LoadContext& ctx, std::string& err) {
      V v{};
      if (!FieldCodec<V>::Read(j, v, ctx, err)) return false;
      (static_cast<T&>(c).*setter)(v);
      return true;
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  Schema& Message(std::string name, void (T::*method)()) {
    info_.messages.push_back({std::move(name), [method](Component& c, const MessageArg&) { (static_cast<T&>(c).*method)(); }});
    return *this;
  }
  template <class A>
  Schema& Message(std::string name, void (T::*method)(A)) {
    using V = std::remove_cvref_t<A>;
    info_.messages.push_back({std::move(name), [method](Component& c, const MessageArg& arg) {
                                (static_cast<T&>(c).*method)(ArgAs<V>(arg));
                              }});
    return *this;
  }

 private:
  template <class V>
  static V ArgAs(const MessageArg& a) {
    if (auto* i = std::get_if<int>(&a)) return static_cast<V>(*i);
    if (auto* f = std::get_if<float>(&a)) return static_cast<V>(*f);
    if (auto* b = std::get_if<bool>(&a)) return static_cast<V>(*b);
    return V{};
  }
  TypeInfo& info_;
};

template <class T>
struct ComponentRegistrar {
  explicit ComponentRegistrar(const char* name) {
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->create = [] { return std::make_unique<T>(); };
    info->clone = [](const Component& c) -> std::unique_ptr<Component> { return std::make_unique<T>(static_cast<const T&>(c)); };
    Schema<T> s(*info);
    T::Describe(s);
    T::typeInfo_ = info.get();
    TypeRegistry::Instance().Add(std::move(info));
  }
};

}  // namespace bt

// In the class body: declares the type hooks. In one .cpp: BT_REGISTER_COMPONENT(Class).
#define BT_COMPONENT(Class)                                                  \
 public:                                                                     \
  static void Describe(::bt::Schema<Class>& s);                              \
  const ::bt::TypeInfo* Type() const override { return typeInfo_; }          \
  static const ::bt::TypeInfo* StaticType() { return typeInfo_; }            \
  static inline const ::bt::TypeInfo* typeInfo_ = nullptr;                   \
  friend struct ::bt::ComponentRegistrar<Class>;                             \
                                                                             \
 private:

#define BT_REGISTER_COMPONENT(Class) \
  static const ::bt::ComponentRegistrar<Class> btRegistrar_##Class(#Class)
