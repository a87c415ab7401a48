/*
 * Turns script text into a list of steps for the runner, one per line that holds a command. Load
 * reads the file and passes its text to Parse, which splits each line into words, checks them
 * against the command and fills a ScriptStep. Counts and ranges are checked here because the
 * runner uses the values as they come. The first bad line fails the whole script, so no partial
 * list is returned.
 */
#include "platform/runner/Script.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/engine/JsonFile.h"
#include "platform/engine/Log.h"
#include "platform/engine/NumberText.h"
#include "platform/runner/CommandLine.h"

namespace bt {
namespace {

// Refusing NaN matters to the callers: it would slip through their range tests, since both `< 0`
// and `> max` are false for it.
bool Number(const std::string& s, double& out) {
  if (s.empty()) return false;
  return ParseDouble(s, out) && std::isfinite(out);
}

// Object and screenshot names: a screenshot name becomes a file name, so it may not leave the folder.
bool SafeFileName(const std::string& s) {
  // "." and ".." consist of permitted characters, so the loop below would accept them.
  if (s.empty() || s.size() > 100 || s == "." || s == "..") return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
  return true;
}

}  // namespace

std::optional<Script> Script::Parse(const std::string& text, const std::string& fileName, std::string& error) {
  Script script;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    // Blank and comment lines count too, so that messages give the line number an editor shows.
    ++lineNo;
    // Without a '#', find returns npos and substr keeps the whole line. A '#' cuts the line
    // wherever it stands, so no name can contain one.
    std::string line = raw.substr(0, raw.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string t; words >> t;) w.push_back(t);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = Log::Excerpt(fileName) + ":" + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    ScriptStep s{};
    s.line = lineNo;
    // There is at least one word at this point, so a first non-blank character exists. The loop
    // below also drops the '\r' of Windows line ends, which the word splitting has already
    // skipped.
    s.text = line.substr(line.find_first_not_of(" \t"));
    while (!s.text.empty() && (s.text.back() == ' ' || s.text.back() == '\t' || s.text.back() == '\r'))
      s.text.pop_back();
    const std::string& cmd = w[0];
    auto args = [&](size_t n) { return w.size() == n + 1; };
    // Indexes w without a bounds check, so callers test args first and rely on || to stop there
    // when words are missing.
    auto coords = [&](size_t from, size_t n, double* out) {
      for (size_t i = 0; i < n; ++i)
        if (!Number(w[from + i], out[i]) || out[i] < 0 || out[i] > 100000) return false;
      return true;
    };
    if (cmd == "wait") {
      if (!args(1) || !Number(w[1], s.seconds) || s.seconds < 0 || s.seconds > 1e6)
        return fail("wait needs a number of seconds");
      s.kind = ScriptStep::Kind::Wait;
    } else if (cmd == "tap" || cmd == "press" || cmd == "move") {
      double p[2];
      if (!args(2) || !coords(1, 2, p)) return fail(cmd + " needs X Y in pixels");
      s.x1 = p[0];
      s.y1 = p[1];
      s.kind = cmd == "tap" ? ScriptStep::Kind::Tap : cmd == "press" ? ScriptStep::Kind::Press : ScriptStep::Kind::Move;
    } else if (cmd == "release") {
      if (!args(0)) return fail("release takes nothing");
      s.kind = ScriptStep::Kind::Release;
    } else if (cmd == "drag") {
      double p[4];
      if (!args(5) || !coords(1, 4, p) || !Number(w[5], s.seconds) || s.seconds < 0 || s.seconds > 3600)
        return fail("drag needs X1 Y1 X2 Y2 SECONDS");
      s.x1 = p[0], s.y1 = p[1], s.x2 = p[2], s.y2 = p[3];
      s.kind = ScriptStep::Kind::Drag;
    } else if (cmd == "back") {
      if (!args(0)) return fail("back takes nothing");
      s.kind = ScriptStep::Kind::Back;
    } else if (cmd == "screen") {
      if (!args(1) || !ParseSize(w[1], s.w, s.h)) return fail("screen needs WxH, e.g. 2048x1536");
      s.kind = ScriptStep::Kind::Screen;
    } else if (cmd == "until") {
      if (w.size() < 3 || w[1] != "scene") return fail("expected: until scene NAME [timeout SECONDS]");
      s.name = w[2];
      s.seconds = 60;
      // Only three or five words pass: "until scene Menu" waits up to 60 s, "until scene Menu
      // timeout 5" up to 5. Four words, or another word in place of "timeout", fall to the error
      // below.
      if (w.size() == 5 && w[3] == "timeout") {
        if (!Number(w[4], s.seconds) || s.seconds <= 0 || s.seconds > 1e6)
          return fail("timeout needs a number of seconds");
      } else if (w.size() != 3) {
        return fail("expected: until scene NAME [timeout SECONDS]");
      }
      s.kind = ScriptStep::Kind::UntilScene;
    } else if (cmd == "tap-object") {
      if (!args(1)) return fail("tap-object needs an object name");
      s.name = w[1];
      s.kind = ScriptStep::Kind::TapObject;
    } else if (cmd == "screenshot") {
      if (!args(1) || !SafeFileName(w[1])) return fail("screenshot needs a NAME of letters, digits, '-', '_' or '.'");
      s.name = w[1];
      s.kind = ScriptStep::Kind::Screenshot;
    } else if (cmd == "quit") {
      if (!args(0)) return fail("quit takes nothing");
      s.kind = ScriptStep::Kind::Quit;
    } else {
      return fail("unknown command " + Log::Quote(cmd));
    }
    script.steps.push_back(std::move(s));
  }
  return script;
}

// For a file that cannot be read, the error text is left to ReadTextFile; otherwise the path
// serves as the name in Parse's messages.
std::optional<Script> Script::Load(const std::string& file, std::string& error) {
  std::string text;
  if (!ReadTextFile(file, text, &error)) return std::nullopt;
  return Parse(text, file, error);
}

}  // namespace bt
