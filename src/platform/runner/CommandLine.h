#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bt {

// The command line of `bedtime`.
struct CommandLine {
  bool headless = false;
  bool help = false;
  bool version = false;
  std::filesystem::path script;
  std::optional<double> seconds;
  std::optional<long long> frames;
  int fps = 60;
  uint64_t seed = 1;
  bool seedGiven = false;
  int screenW = 1920, screenH = 1080;
  int windowW = 1280, windowH = 720;
  bool fullscreen = false;
  bool trace = false;  // window: also log every message sent
  std::filesystem::path prefs;
  std::string scene = "Splash";
  std::filesystem::path screenshots;
  std::filesystem::path audioOut;
  std::filesystem::path resources;

  // Parses argv; on a bad flag or value returns nullopt and sets `error` to one line.
  static std::optional<CommandLine> Parse(const std::vector<std::string>& args, std::string& error);
  static const char* HelpText();
};

// Why the game cannot start from the store `root` with the scene `scene` (one line), or empty when it can.
// `given` says the store was named with --res, so that the line names the option the player typed.
std::string StartProblem(const std::filesystem::path& root, bool given, const std::string& scene);

// "WxH" with both sides in 1..16384.
bool ParseSize(const std::string& text, int& w, int& h);

}  // namespace bt
