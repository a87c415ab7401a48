#pragma once
#include <optional>
#include <string>
#include <vector>

namespace bt {

// One line of a headless script.
struct ScriptStep {
  enum class Kind { Wait, Tap, Press, Move, Release, Drag, Back, Screen, UntilScene, TapObject, Screenshot, Quit };
  Kind kind;
  int line = 0;
  std::string text;  // the line as written, for the transcript
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double seconds = 0;  // wait, drag duration, until timeout
  int w = 0, h = 0;
  std::string name;  // scene, object or screenshot name
};

struct Script {
  std::vector<ScriptStep> steps;
  // Parses the whole script first, so that a bad line stops the run before anything happens.
  // On error: nullopt and `error` = "FILE:LINE: reason".
  static std::optional<Script> Parse(const std::string& text, const std::string& fileName, std::string& error);
  static std::optional<Script> Load(const std::string& file, std::string& error);
};

}  // namespace bt
