#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace bt {

// Integer preferences in a small text file in the user's data folder.
// Every change replaces the whole file atomically, so a crash or a full disk leaves either the old file or the
// new one, never a mix. A missing file reads as empty; a damaged one reads as empty and is reported once.
class Prefs {
 public:
  explicit Prefs(std::filesystem::path file);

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
  std::string Serialize() const;

  std::filesystem::path file_;
  std::map<std::string, int, std::less<>> values_;
};

}  // namespace bt
