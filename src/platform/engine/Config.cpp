/*
 * Keeps one JSON tree, root_, that files, environment entries and single sets are laid into in
 * call order, a later one winning, and answers typed reads from it by dotted path. Reads and
 * writes cut a key the same way, but Find only walks what exists while SetJson creates the steps
 * it lacks. One non-recursive mutex guards the tree: Find takes no lock and relies on its caller
 * holding it, and ApplyEnvironment takes none because LoadFile and SetJson lock for themselves.
 */
#include "platform/engine/Config.h"

#include <charconv>
#include <cstdlib>

#include "platform/engine/JsonFile.h"
#include "platform/engine/Log.h"
#include "platform/engine/NumberText.h"

extern char** environ;

namespace bt {
namespace {

// The parts are views into key, so they must not outlive its characters. Empty segments are kept
// for the callers to refuse: "a..b" gives "a", "", "b", and an empty key gives one empty part.
std::vector<std::string_view> SplitKey(std::string_view key) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t dot = key.find('.');
    parts.push_back(key.substr(0, dot));
    if (dot == std::string_view::npos) break;
    key.remove_prefix(dot + 1);
  }
  return parts;
}

// The whole segment has to be a number that fits: "12" gives 12, while "12a" stops short of the
// end, and "-1" or an overflowing number sets ec.
bool ParseIndex(std::string_view s, std::size_t& out) {
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

std::string ScalarText(const nlohmann::json& v, bool& ok) {
  ok = true;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number() || v.is_boolean()) return v.dump();
  ok = false;
  return {};
}

}  // namespace

Config& Config::Instance() {
  static Config instance;
  return instance;
}

bool Config::LoadFile(const std::filesystem::path& file) {
  nlohmann::json parsed;
  std::string error;
  // Reading into a local before the lock keeps root_ untouched on failure and does not hold up
  // readers during file access.
  if (!ReadJsonFile(file, parsed, &error)) {
    Log::Write(error);
    return false;
  }
  if (!parsed.is_object()) {
    Log::Write(file.string() + ": top level is not a JSON object");
    return false;
  }
  // The parser's depth limit bounds the recursion of the merge too.
  std::lock_guard<std::mutex> lock(mutex_);
  // A merge patch joins objects key by key but replaces arrays whole, and a null removes its key:
  // {"a":{"x":1,"y":2}} patched with {"a":{"y":null}} leaves {"a":{"x":1}}.
  root_.merge_patch(parsed);
  return true;
}

// The result points into root_, so it may be used only while the caller still holds mutex_.
const nlohmann::json* Config::Find(std::string_view key) const {
  const nlohmann::json* node = &root_;
  for (std::string_view part : SplitKey(key)) {
    if (part.empty()) return nullptr;
    // The node's kind decides how a segment is read: "3" is a member name in an object but a
    // position in an array.
    if (node->is_object()) {
      auto it = node->find(part);
      if (it == node->end()) return nullptr;
      node = &*it;
    } else if (node->is_array()) {
      std::size_t index = 0;
      if (!ParseIndex(part, index) || index >= node->size()) return nullptr;
      node = &(*node)[index];
    } else {
      return nullptr;
    }
  }
  return node;
}

std::string Config::GetString(std::string_view key, std::string_view fallback) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const nlohmann::json* v = Find(key);
  if (!v) return std::string(fallback);
  bool ok = false;
  std::string text = ScalarText(*v, ok);
  return ok ? text : std::string(fallback);
}

double Config::GetNumber(std::string_view key, double fallback) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const nlohmann::json* v = Find(key);
  if (!v) return fallback;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    double d = 0;
    if (ParseDouble(s, d)) return d;
  }
  return fallback;
}

std::vector<std::string> Config::GetStringList(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  const nlohmann::json* v = Find(key);
  if (!v || !v->is_array()) return out;
  out.reserve(v->size());
  for (const auto& e : *v) {
    bool ok = false;
    // ok is ignored on purpose: an unusable element becomes "", so positions match the array and
    // ["a", null, 5] gives "a", "", "5".
    out.push_back(ScalarText(e, ok));
  }
  return out;
}

std::vector<std::string> Config::GetStringsOnly(std::string_view key, std::size_t* skipped) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  // Set before the early return, so a missing key reports 0 instead of leaving the caller's old
  // value.
  if (skipped) *skipped = 0;
  const nlohmann::json* v = Find(key);
  if (!v || !v->is_array()) return out;
  for (const auto& e : *v) {
    if (e.is_string()) out.push_back(e.get<std::string>());
    else if (skipped) ++*skipped;
  }
  return out;
}

void Config::SetJson(std::string_view key, nlohmann::json value) {
  std::vector<std::string_view> parts = SplitKey(key);
  // Every segment is checked before the tree is touched, so a refused key leaves no half-built
  // path.
  for (std::string_view part : parts) {
    if (part.empty()) {
      Log::Write("config: cannot set \"" + std::string(key) + "\": empty key segment");
      return;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  nlohmann::json* node = &root_;
  for (std::string_view part : parts) {
    std::size_t index = 0;
    if (node->is_array() && ParseIndex(part, index)) {
      // Arrays are never extended here; with 3 elements, index 3 is already refused.
      if (index >= node->size()) {
        Log::Write("config: cannot set \"" + std::string(key) + "\": index out of range");
        return;
      }
      node = &(*node)[index];
      continue;
    }
    // An override of a nested key replaces a scalar in its way, as a file merged on top would.
    if (!node->is_object()) *node = nlohmann::json::object();
    // A missing member is inserted as null, which the next round turns into an object or the final
    // assignment overwrites.
    node = &(*node)[std::string(part)];
  }
  *node = std::move(value);
}

void Config::Set(std::string_view key, std::string value) { SetJson(key, nlohmann::json(std::move(value))); }

void Config::ApplyEnvironment() {
  // The file goes first, so that the single keys set below win over it.
  if (const char* file = std::getenv("BEDTIME_CONFIG"); file && *file) LoadFile(file);

  constexpr std::string_view kPrefix = "BEDTIME_CFG_";
  for (char** env = environ; env && *env; ++env) {
    std::string_view entry(*env);
    std::size_t eq = entry.find('=');
    if (!entry.starts_with(kPrefix) || eq == std::string_view::npos || eq == kPrefix.size()) continue;
    std::string key(entry.substr(kPrefix.size(), eq - kPrefix.size()));
    // "BEDTIME_CFG_ads__appId" becomes the key "ads.appId", while a single underscore stays as it
    // is.
    for (std::size_t pos = 0; (pos = key.find("__", pos)) != std::string::npos;) key.replace(pos, 2, ".");
    std::string value(entry.substr(eq + 1));
    if (value.starts_with('[')) {
      nlohmann::json list;
      if (!ParseJson(value, std::string(entry.substr(0, eq)), list, nullptr) || !list.is_array()) {
        Log::Write("config: environment " + std::string(entry.substr(0, eq)) + ": not a valid JSON array");
        continue;
      }
      SetJson(key, std::move(list));
    } else {
      SetJson(key, nlohmann::json(std::move(value)));
    }
  }
}

void Config::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  root_ = nlohmann::json::object();
}

}  // namespace bt
