/*
 * Reads JSON values into typed fields: number lists, colours and object references. A reader
 * returns false and puts the reason in err when the shape is wrong. References only queue a fixup,
 * because their target may not be built yet.
 */
#include "platform/engine/FieldCodec.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace bt {

bool ReadFloats(const Json& j, float* out, int n, std::string& err) {
  if (!j.is_array() || static_cast<int>(j.size()) != n) {
    err = "expected a list of " + std::to_string(n) + " numbers";
    return false;
  }
  for (int i = 0; i < n; ++i) {
    if (!j[i].is_number()) {
      err = "expected a list of " + std::to_string(n) + " numbers";
      return false;
    }
    const double v = j[i].get<double>();
    // NaN passes a plain size comparison, hence the separate finite test.
    if (!std::isfinite(v) || std::fabs(v) > 1e9) {
      err = "number out of range";
      return false;
    }
    out[i] = static_cast<float>(v);
  }
  return true;
}

// On failure out is left as it was.
bool FieldCodec<Color>::Read(const Json& j, Color& out, LoadContext&, std::string& err) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    // Digits are checked first, because stoi throws on some bad text and stops early on other.
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
        s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
      // "#ff8000" gives 1, 128/255 (about 0.5) and 0, with alpha 1.
      auto byte = [&](size_t i) { return static_cast<float>(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.0f; };
      out = Color(byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f);
      return true;
    }
    err = "expected a colour \"#rrggbb\" or \"#rrggbbaa\"";
    return false;
  }
  float v[4] = {1, 1, 1, 1};
  if (j.is_array() && j.size() == 3) {
    if (!ReadFloats(j, v, 3, err)) return false;
  } else if (!ReadFloats(j, v, 4, err)) {
    err = "expected a colour [r, g, b] or [r, g, b, a]";
    return false;
  }
  out = Color(v[0], v[1], v[2], v[3]);
  return true;
}

bool ReadRefId(const Json& j, std::string& id, std::string& err) {
  if (j.is_object()) {
    auto it = j.find("ref");
    if (it != j.end() && it->is_string()) {
      id = it->get<std::string>();
      return true;
    }
  }
  err = "expected a reference {\"ref\": \"id\"} or null";
  return false;
}

bool FieldCodec<Ref<SceneObject>>::Read(const Json& j, Ref<SceneObject>& out, LoadContext& ctx, std::string& err) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  std::string id;
  if (!ReadRefId(j, id, err)) return false;
  // Copied, since ctx will name another field when the fixup runs.
  const std::string objectName = ctx.objectName, field = ctx.fieldName;
  // Holds out and ctx by reference: neither may move or die before the fixups run.
  ctx.fixups.push_back([&out, &ctx, id, objectName, field] {
    SceneObject* o = ctx.ResolveObject(id);
    if (!o)
      if (Component* c = ctx.ResolveComponent(id)) o = c->GameObject();
    if (!o) {
      ctx.objectName = objectName;
      ctx.fieldName = field;
      ctx.Error("reference to nothing: " + Log::Quote(id));
      return;
    }
    out = Ref<SceneObject>(o);
  });
  return true;
}

}  // namespace bt
