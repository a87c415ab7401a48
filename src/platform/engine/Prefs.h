#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bt {

// A key-value store other than our file (the browser's storage): each preference under its own key, its value
// as decimal text.
class PrefsStorage {
 public:
  virtual ~PrefsStorage() = default;
  virtual std::string Name() const = 0;  // for log lines
  // False when the storage cannot be read at all.
  virtual bool Keys(std::vector<std::string>& out) = 0;
  virtual std::optional<std::string> Get(const std::string& key) = 0;
  virtual bool Set(const std::string& key, const std::string& value) = 0;
};

// Integer preferences in a small text file in the user's data folder.
// Every change replaces the whole file atomically, so a crash or a full disk leaves either the old file or the
// new one, never a mix. A missing file reads as empty; a damaged one reads as empty and is reported once.
class Prefs {
 public:
  explicit Prefs(std::filesystem::path file);
  // Kept in a storage instead of a file. Values that are not whole numbers read as missing (reported once) and
  // stay as they are until the game sets that key.
  explicit Prefs(std::shared_ptr<PrefsStorage> storage);

  int GetInt(std::string_view key, int defaultValue) const;
  // Keeps the value and writes the file at once; a key outside [A-Za-z0-9_] is refused and nothing is written.
  void SetInt(std::string_view key, int value);
  bool HasKey(std::string_view key) const;
  // False (with one log line) when the file could not be replaced; the old file is then untouched.
  bool Save();
  const std::filesystem::path& File() const;

  static std::filesystem::path DefaultFile();
  static bool IsValidKey(std::string_view key);

  // Test hook, consulted before each step of a write ("mkdir", "open", "write", "fsync", "close", "rename",
  // "dirsync"); returning false makes that step fail as a real I/O error would.
  static std::function<bool(const char* step)> faultHook;

 private:
  void Load();
  void LoadStorage();
  std::string Serialize() const;

  std::filesystem::path file_;
  std::shared_ptr<PrefsStorage> storage_;
  std::map<std::string, int, std::less<>> values_;
};

}  // namespace bt
