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

// "WxH" with both sides in 1..16384.
bool ParseSize(const std::string& text, int& w, int& h);

}  // namespace bt
