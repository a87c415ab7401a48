/*
 * Builds a material from JSON by the value's type: null, string or object; anything else returns
 * false with the reason in err.
 */
#include "platform/draw/Material.h"

#include "platform/engine/Log.h"

#include "platform/engine/FieldCodec.h"

namespace bt {

bool FieldCodec<std::shared_ptr<Material>, void>::Read(const Json& j, std::shared_ptr<Material>& out, LoadContext&,
                                                       std::string& err) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (j.is_string()) {
    out = std::make_shared<Material>(j.get<std::string>());
    return true;
  }
  if (!j.is_object()) {
    err = "expected a material name or {\"name\": ..., \"ints\": {...}}";
    return false;
  }
  auto name = j.find("name");
  if (name != j.end() && !name->is_string()) {
    err = "material \"name\" must be a string";
    return false;
  }
  // With no name, {"ints": {"_Stencil": 2}} gives a material named Default with that property set.
  auto m = std::make_shared<Material>(name != j.end() ? name->get<std::string>() : std::string("Default"));
  if (auto it = j.find("ints"); it != j.end()) {
    if (!it->is_object()) {
      err = "material \"ints\" must be an object of whole numbers";
      return false;
    }
    for (auto& [k, v] : it->items()) {
      // 3 passes, but 3.0 is refused: the parser stores it as floating point.
      if (!v.is_number_integer()) {
        err = "material property " + Log::Quote(k) + " must be a whole number";
        return false;
      }
      m->SetInt(k, v.get<int>());
    }
  }
  // Set only after every property has passed, so a refusal part way leaves the caller's material
  // as it was.
  out = std::move(m);
  return true;
}

}  // namespace bt
