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
    auto it = ints_.find(key);
    return it == ints_.end() ? fallback : it->second;
  }
  void SetInt(const std::string& key, int v) { ints_[key] = v; }
  bool HasProperty(const std::string& key) const { return ints_.count(key) != 0; }
  // The stencil comparison of "_StencilComp"; out-of-range numbers read as disabled.
  StencilComp Comparison(StencilComp fallback = StencilComp::Disabled) const {
    auto it = ints_.find("_StencilComp");
    if (it == ints_.end()) return fallback;
    return (it->second < 0 || it->second > 8) ? StencilComp::Disabled : static_cast<StencilComp>(it->second);
  }

 private:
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
