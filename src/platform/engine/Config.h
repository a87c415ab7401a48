#pragma once
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace bt {

// The game's configuration: store and homepage links, package identifiers, advertising identifiers.
// Keys are dotted paths into the merged JSON ("ads.appId"); a number segment indexes an array
// ("promo.titles.3"). Safe to read from the ad thread.
class Config {
 public:
  static Config& Instance();

  // Merges the file's keys over the current ones. False, with one log line naming the file and the reason, when
  // the file cannot be read or is not a JSON object; nothing is merged then.
  bool LoadFile(const std::filesystem::path& file);

  // Strings as they are; numbers and booleans in their JSON spelling; anything else, or no such key, is fallback.
  std::string GetString(std::string_view key, std::string_view fallback = "") const;
  // A number, or a string that holds one entirely (environment overrides are strings); otherwise fallback.
  double GetNumber(std::string_view key, double fallback) const;
  // The elements of an array, each as GetString would give it ("" for objects and null); empty when no array.
  std::vector<std::string> GetStringList(std::string_view key) const;
  // Only the string elements of an array; how many others were left out goes to *skipped.
  std::vector<std::string> GetStringsOnly(std::string_view key, std::size_t* skipped = nullptr) const;

  void Set(std::string_view key, std::string value);
  // BEDTIME_CONFIG=<file> merges that file on top; BEDTIME_CFG_<key with "__" for dots>=<value> sets one key.
  // A value that starts with '[' is read as a JSON array, so a list can be overridden too.
  void ApplyEnvironment();
  void Clear();

 private:
  const nlohmann::json* Find(std::string_view key) const;
  void SetJson(std::string_view key, nlohmann::json value);

  mutable std::mutex mutex_;
  nlohmann::json root_ = nlohmann::json::object();
};

}  // namespace bt
