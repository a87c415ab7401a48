/*
 * Finds, loads and caches assets by type and path. A request tries the strong cache, then the weak
 * one, and only then looks up the type's loader, checks the path and searches the store for a
 * file. Loader entries are shared by all instances; they decide the extensions tried and whether a
 * loaded asset stays in memory without other owners.
 */
#include "platform/engine/Resources.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "platform/engine/Log.h"

namespace bt {

std::unordered_map<std::type_index, Resources::Entry>& Resources::LoaderTable() {
  static std::unordered_map<std::type_index, Entry> table;
  return table;
}

// A non-empty environment variable wins unchecked. Otherwise a program at /opt/app/bin/game tries
// /opt/app/bin/res, then /opt/app/share/bedtime/res, and finally res in the working directory.
std::filesystem::path Resources::DefaultRoot() {
  if (const char* env = std::getenv("BEDTIME_RES"); env && *env) return env;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // The build tree keeps the store beside the program; an installed game keeps it in share/.
    for (auto candidate : {exe.parent_path() / "res", exe.parent_path().parent_path() / "share" / "bedtime" / "res"})
      if (std::filesystem::exists(candidate, ec)) return candidate;
  }
  return std::filesystem::current_path(ec) / "res";
}

static bool SafeResourcePath(const std::string& path) {
  // Paths come from data files: keep them inside the store.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  // Compares whole path parts: "a/../b" is refused, "a..b" is allowed.
  for (auto& part : std::filesystem::path(path))
    if (part == "..") return false;
  return true;
}

std::filesystem::path Resources::FileFor(const std::string& path, const std::string& extension) const {
  // Appends rather than replaces, so a dot inside the name survives: "v1.2" with ".png" becomes
  // "v1.2.png".
  return root_ / (path + extension);
}

std::shared_ptr<void> Resources::LoadErased(std::type_index type, const std::string& path) {
  Key key{type, path};
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  // An expired weak entry falls through and the asset is loaded again.
  if (auto it = weakCache_.find(key); it != weakCache_.end())
    if (auto live = it->second.lock()) return live;
  std::shared_ptr<void> result;
  auto& table = LoaderTable();
  auto entry = table.find(type);
  if (entry == table.end()) {
    Log::Write("resource " + path + ": no loader for this kind of asset");
  } else if (!SafeResourcePath(path)) {
    Log::Write("resource " + path + ": path leaves the resource store");
  } else {
    const auto& extensions = entry->second.extensions;
    // Starts with the first extension so that the not-found message can name a file; below, the
    // first existing one in list order wins.
    auto file = FileFor(path, extensions.empty() ? std::string() : extensions.front());
    std::error_code ec;
    for (const auto& ext : extensions)
      if (std::filesystem::is_regular_file(FileFor(path, ext), ec)) {
        file = FileFor(path, ext);
        break;
      }
    if (!std::filesystem::is_regular_file(file, ec)) {
      Log::Write("resource " + path + ": not found (" + file.string() + ")");
    } else {
      std::string error;
      result = entry->second.load(file, &error);
      if (!result) Log::Write("resource " + path + ": " + (error.empty() ? "failed to load" : error));
    }
  }
  // A failure is cached too, so that it is reported once.
  if (result && entry != table.end() && !entry->second.keepLoaded) weakCache_[std::move(key)] = result;
  else cache_.emplace(std::move(key), result);
  return result;
}

}  // namespace bt
