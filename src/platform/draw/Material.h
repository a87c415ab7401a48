#pragma once
#include <memory>
#include <string>
#include <unordered_map>

namespace bt {

// Stencil comparison numbering of "_StencilComp": 0 disabled, 1 never, 2 less, 3 equal, 4 less or equal,
// 5 greater, 6 not equal, 7 greater or equal, 8 always.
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

 private:
  std::unordered_map<std::string, int> ints_;
};

}  // namespace bt
