#pragma once
#include <functional>
#include <string_view>

namespace bt {

// Lets string-keyed hash maps be searched with a string_view, without making a string.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

}  // namespace bt
