/*
 * Converts JSON values into typed fields and redirects references after a copy, with the
 * conversion chosen at compile time from the field's type. Read returns false with a reason in err
 * when the value does not fit; containers call the codec of their element type and prefix that
 * reason with the index. References are finished later: Read queues a fixup on the load context,
 * and an id that resolves to nothing is reported there, not through the return value. Remap exists
 * only for references and for containers, which skip it when their elements have none.
 */
#pragma once
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/LoadContext.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/RemapTable.h"
#include "platform/engine/SceneObject.h"

namespace bt {

// How one kind of field is read from a data file and remapped on copy. Specialise for new kinds.
template <class T, class Enable = void>
struct FieldCodec;

template <>
struct FieldCodec<bool> {
  static bool Read(const Json& j, bool& out, LoadContext&, std::string& err) {
    if (!j.is_boolean()) {
      err = "expected true or false";
      return false;
    }
    out = j.get<bool>();
    return true;
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static bool Read(const Json& j, T& out, LoadContext&, std::string& err) {
    if (!j.is_number()) {
      err = "expected a number";
      return false;
    }
    if constexpr (std::is_integral_v<T>) {
      // Whole numbers are compared as whole numbers; a fraction is ranged before any cast, which would be
      // undefined for one beyond the type.
      bool inRange = false;
      if (j.is_number_unsigned()) {
        inRange = std::in_range<T>(j.get<unsigned long long>());
      } else if (j.is_number_integer()) {
        // The comparison is by value across signedness, so -1 is refused for an unsigned field
        // instead of wrapping to a large number.
        inRange = std::in_range<T>(j.get<long long>());
      } else {
        // Reached by numbers written with a fraction or exponent: 3.0 and 1e2 are accepted as 3
        // and 100, while 2.5 is refused. For a 32-bit int the range test admits 2147483647.0 and
        // rejects 2147483648.0.
        const double v = j.get<double>();
        if (std::isfinite(v) && std::trunc(v) != v) {
          err = "expected a whole number";
          return false;
        }
        // [lowest, max + 1): both ends are powers of two, exact as doubles.
        inRange = v >= static_cast<double>(std::numeric_limits<T>::lowest()) &&
                  v < std::ldexp(1.0, std::numeric_limits<T>::digits);
        if (inRange) out = static_cast<T>(v);
      }
      if (!inRange) {
        err = "number out of range";
        return false;
      }
      // The fractional branch has stored its value already, and neither test here matches it.
      if (j.is_number_unsigned()) out = static_cast<T>(j.get<unsigned long long>());
      else if (j.is_number_integer()) out = static_cast<T>(j.get<long long>());
      return true;
    }
    const double v = j.get<double>();
    // Guards the narrowing cast: 1e39 is a valid double but exceeds a float's maximum of about
    // 3.4e38.
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max())) {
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
    // Goes through int and its checks, so an enumerator's name given as a string fails with
    // "expected a number".
    if (!FieldCodec<int>::Read(j, v, ctx, err)) return false;
    out = static_cast<T>(v);
    return true;
  }
};

template <>
struct FieldCodec<std::string> {
  static bool Read(const Json& j, std::string& out, LoadContext&, std::string& err) {
    if (!j.is_string()) {
      err = "expected a string";
      return false;
    }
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
    // A lone number is wrapped in a one-element list so that it passes the same finite and range
    // checks as listed components.
    if (j.is_number()) {
      float s = 0;
      if (!ReadFloats(Json::array({j}), &s, 1, err)) return false;
      out = Vec3(s);
      return true;
    }
    // A list of two sets z to 0 instead of keeping the field's earlier value.
    if (j.is_array() && j.size() == 2) {
      out.z = 0;
      return ReadFloats(j, &out.x, 2, err);
    }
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
    if (j.is_null()) {
      out = nullptr;
      return true;
    }
    std::string id;
    if (!ReadRefId(j, id, err)) return false;
    const std::string file = ctx.file, objectName = ctx.objectName, field = ctx.fieldName;
    // Runs after Read has returned, so the id and names are copied; out and ctx are held by
    // reference and must neither move nor die before then.
    ctx.fixups.push_back([&out, &ctx, id, file, objectName, field] {
      T* found = nullptr;
      // A component id decides the outcome alone: if that component is not a T, the reference is
      // an error and the id is not tried as an object.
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
    if (!j.is_array()) {
      err = "expected a list";
      return false;
    }
    out.clear();
    // Sized once, before any element is read: reference codecs keep the address of out[i] for
    // their fixups, and growing the vector as it is read could leave those pointing into freed
    // storage.
    out.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i)
      if (!FieldCodec<T>::Read(j[i], out[i], ctx, err)) {
        // Nested lists build up a path: for a list of lists of int, [[1], [2, "x"]] gives "element
        // 1: element 1: expected a number".
        err = "element " + std::to_string(i) + ": " + err;
        return false;
      }
    return true;
  }
  static void Remap(std::vector<T>& v, const RemapTable& t) {
    // Elements whose codec has no Remap, such as numbers and strings, turn this into a no-op at
    // compile time.
    if constexpr (requires(T & x) { FieldCodec<T>::Remap(x, t); })
      for (auto& x : v) FieldCodec<T>::Remap(x, t);
  }
};

template <class T, size_t N>
struct FieldCodec<std::array<T, N>> {
  static bool Read(const Json& j, std::array<T, N>& out, LoadContext& ctx, std::string& err) {
    // A shorter list is allowed and leaves the rest untouched: [7, 8] read into four elements sets
    // the first two and keeps the last two as they were.
    if (!j.is_array() || j.size() > N) {
      err = "expected a list of at most " + std::to_string(N);
      return false;
    }
    for (size_t i = 0; i < j.size(); ++i)
      if (!FieldCodec<T>::Read(j[i], out[i], ctx, err)) {
        err = "element " + std::to_string(i) + ": " + err;
        return false;
      }
    return true;
  }
  static void Remap(std::array<T, N>& v, const RemapTable& t) {
    if constexpr (requires(T & x) { FieldCodec<T>::Remap(x, t); })
      for (auto& x : v) FieldCodec<T>::Remap(x, t);
  }
};

// Assets by resource path: any type with a loader registered in Resources.
template <class T>
struct FieldCodec<std::shared_ptr<T>> {
  static bool Read(const Json& j, std::shared_ptr<T>& out, LoadContext&, std::string& err) {
    if (j.is_null()) {
      out = nullptr;
      return true;
    }
    if (!j.is_string()) {
      err = "expected a resource path";
      return false;
    }
    // Load is asked for the non-const type, so fields of shared_ptr<const T> and shared_ptr<T>
    // make the same request.
    out = Engine::Get().GetResources().Load<std::remove_const_t<T>>(j.get<std::string>());
    if (!out) {
      err = "resource not found: '" + j.get<std::string>() + "'";
      return false;
    }
    return true;
  }
};

}  // namespace bt
