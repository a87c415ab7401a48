/*
 * Builds the run-time description of a component type that loading, copying and messages work
 * from. BT_REGISTER_COMPONENT defines a static ComponentRegistrar, whose constructor fills a
 * TypeInfo, passes it to the class's Describe through a Schema, and hands it to the TypeRegistry.
 * Schema calls wrap member pointers in closures that cast the Component back to T without a check,
 * so a closure may only be given a component of the type it was registered for.
 */
#pragma once
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/engine/Component.h"
#include "platform/engine/FieldCodec.h"
#include "platform/engine/TypeRegistry.h"

namespace bt {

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
    // Only a field type whose FieldCodec has a matching Remap gets this closure. For others it
    // stays null and SceneLoader::Copy passes over the field.
    if constexpr (requires(F & x, const RemapTable& t) { FieldCodec<F>::Remap(x, t); })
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
      // Reads into a temporary, so a value that fails or is out of range leaves the member
      // untouched. With the range [0, 1], 1 is accepted and 1.5 is an error.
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
    // SceneLoader reads fields before it attaches the component, so a setter called from there
    // cannot count on an owner object.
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
    // The argument is ignored, so the message may be sent with or without one.
    info_.messages.push_back(
        {std::move(name), [method](Component& c, const MessageArg&) { (static_cast<T&>(c).*method)(); }});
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
  // Converts between int, float and bool, so 2.7 sent to a method taking int arrives as 2. An
  // argument of another kind becomes a default value.
  template <class V>
  static V ArgAs(const MessageArg& a) {
    if (auto* i = std::get_if<int>(&a)) return static_cast<V>(*i);
    if (auto* f = std::get_if<float>(&a)) return static_cast<V>(*f);
    if (auto* b = std::get_if<bool>(&a)) return static_cast<V>(*b);
    return V{};
  }
  TypeInfo& info_;
};

// T needs a default constructor for create and a copy constructor for clone.
template <class T>
struct ComponentRegistrar {
  explicit ComponentRegistrar(const char* name) {
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->create = [] { return std::make_unique<T>(); };
    // The copy constructor also carries over members that Describe does not name. References among
    // the described fields still point at the originals until they are remapped.
    info->clone = [](const Component& c) -> std::unique_ptr<Component> {
      return std::make_unique<T>(static_cast<const T&>(c));
    };
    Schema<T> s(*info);
    T::Describe(s);
    // The pointer outlives the move below, because the registry takes over the same TypeInfo
    // without relocating it.
    T::typeInfo_ = info.get();
    TypeRegistry::Instance().Add(std::move(info));
  }
};

}  // namespace bt

// In the class body: declares the type hooks. In one .cpp: BT_REGISTER_COMPONENT(Class).
#define BT_COMPONENT(Class)                                         \
 public:                                                            \
  static void Describe(::bt::Schema<Class>& s);                     \
  const ::bt::TypeInfo* Type() const override { return typeInfo_; } \
  static const ::bt::TypeInfo* StaticType() { return typeInfo_; }   \
  static inline const ::bt::TypeInfo* typeInfo_ = nullptr;          \
  friend struct ::bt::ComponentRegistrar<Class>;                    \
                                                                    \
 private:

// The class name becomes the registered name, so BT_REGISTER_COMPONENT(Door) answers to "type":
// "Door" in data files. It is also pasted into a variable name and must therefore be unqualified.
#define BT_REGISTER_COMPONENT(Class) static const ::bt::ComponentRegistrar<Class> btRegistrar_##Class(#Class)
