#pragma once
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <unordered_map>

namespace bt {

// Stencil comparison numbering of "_StencilComp": 0 disabled, 1 never, 2 less, 3 equal, 4 less or equal,
// 5 greater, 6 not equal, 7 greater or equal, 8 always. A comparison passes when `ref OP stencil` holds,
// ref being "_Stencil" (Direct3D's order of operands).
enum class StencilComp { Disabled = 0, Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

// A material: a name and named integer/float properties that drawing honours ("_StencilComp", "_Stencil").
class Material {
 public:
  explicit Material(std::string name = "Default") : name(std::move(name)) {}
  std::string name;
  int GetInt(const std::string& key, int fallback = 0) const {
    if (const Slot* f = Fixed(key)) return f->set ? f->value : fallback;
    auto it = ints_.find(key);
    return it == ints_.end() ? fallback : it->second;
  }
  void SetInt(const std::string& key, int v) {
    if (Slot* f = Fixed(key)) *f = {v, true};
    else ints_[key] = v;
  }
  // The stencil comparison of "_StencilComp"; out-of-range numbers read as disabled.
  StencilComp Comparison(StencilComp fallback = StencilComp::Disabled) const {
    if (!comp_.set) return fallback;
    return (comp_.value < 0 || comp_.value > 8) ? StencilComp::Disabled : static_cast<StencilComp>(comp_.value);
  }
  int StencilRef() const { return ref_.set ? ref_.value : 0; }

 private:
  // The stencil properties are read for every image drawn; they skip the hash map.
  struct Slot {
    int value = 0;
    bool set = false;
  };
  const Slot* Fixed(const std::string& key) const { return const_cast<Material*>(this)->Fixed(key); }
  Slot* Fixed(const std::string& key) {
    if (key == "_StencilComp") return &comp_;
    if (key == "_Stencil") return &ref_;
    return nullptr;
  }
  Slot comp_, ref_;
  std::unordered_map<std::string, int> ints_;
};

// Material fields in data files: a name ("Sprites-Default") or {"name": "...", "ints": {"_StencilComp": 3}}.
// Each field read makes its own instance, so that changing one renderer's material changes only it.
template <class T, class Enable>
struct FieldCodec;
class LoadContext;
template <>
struct FieldCodec<std::shared_ptr<Material>, void> {
  static bool Read(const nlohmann::json& j, std::shared_ptr<Material>& out, LoadContext& ctx, std::string& err);
};

}  // namespace bt
