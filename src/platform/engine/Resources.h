#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace bt {

// The resource store: maps a path such as "Sounds/BGM/Dormelo_1" to a built asset by its kind.
// Each asset kind registers a loader (file extension and a function); results are cached per path.
class Resources {
 public:
  template <class T>
  using Loader = std::function<std::shared_ptr<T>(const std::filesystem::path& file, std::string* error)>;

  explicit Resources(std::filesystem::path root = {}) : root_(std::move(root)) {}
  void SetRoot(std::filesystem::path root) { root_ = std::move(root); }
  const std::filesystem::path& Root() const { return root_; }
  // BEDTIME_RES from the environment, else the built store next to the executable, else the installed one
  // (../share/bedtime/res from the executable).
  static std::filesystem::path DefaultRoot();

  // `keepLoaded` false: the store holds the asset only while someone else does (large assets such as songs).
  template <class T>
  static void RegisterLoader(std::string extension, Loader<T> loader, bool keepLoaded = true) {
    RegisterLoader<T>(std::vector<std::string>{std::move(extension)}, std::move(loader), keepLoaded);
  }
  // Several file kinds for one asset kind: the first extension whose file exists is loaded.
  template <class T>
  static void RegisterLoader(std::vector<std::string> extensions, Loader<T> loader, bool keepLoaded = true) {
    LoaderTable()[std::type_index(typeid(T))] = Entry{std::move(extensions),
                                                      [loader](const std::filesystem::path& f, std::string* e) {
                                                        return std::static_pointer_cast<void>(loader(f, e));
                                                      },
                                                      keepLoaded};
  }

  // Loads (or returns the cached) asset; null when it does not exist or fails to load (logged once).
  template <class T>
  std::shared_ptr<T> Load(const std::string& path) {
    return std::static_pointer_cast<T>(LoadErased(std::type_index(typeid(T)), path));
  }
  std::filesystem::path FileFor(const std::string& path, const std::string& extension) const;
  void ClearCache() {
    cache_.clear();
    weakCache_.clear();
  }

 private:
  struct Entry {
    std::vector<std::string> extensions;
    std::function<std::shared_ptr<void>(const std::filesystem::path&, std::string*)> load;
    bool keepLoaded = true;
  };
  static std::unordered_map<std::type_index, Entry>& LoaderTable();
  std::shared_ptr<void> LoadErased(std::type_index type, const std::string& path);

  std::filesystem::path root_;
  struct Key {
    std::type_index type;
    std::string path;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return std::hash<std::string>()(k.path) ^ k.type.hash_code(); }
  };
  std::unordered_map<Key, std::shared_ptr<void>, KeyHash> cache_;
  std::unordered_map<Key, std::weak_ptr<void>, KeyHash> weakCache_;
};

}  // namespace bt
