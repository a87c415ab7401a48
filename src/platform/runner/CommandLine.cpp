/*
 * Turns the program's arguments into a CommandLine, holds the help text, and checks that the
 * resource store and start scene exist. Parse reads the arguments from left to right and stops at
 * the first bad one with a one-line error; a repeated value option keeps its last value. Rules
 * that span several options are applied after the loop, so their order does not matter. Parse does
 * not look at the disk, which is left to StartProblem.
 */
#include "platform/runner/CommandLine.h"

#include <charconv>
#include <system_error>
#include <type_traits>

#include "platform/engine/NumberText.h"

namespace bt {

// Both numbers must fill their side of the x completely, so "1280x720px", "x720" and "1x2x3" fail,
// as does a leading blank or plus sign. w and h are written only on success, so a caller's
// defaults survive a bad text.
bool ParseSize(const std::string& text, int& w, int& h) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  int a = 0, b = 0;
  auto r1 = std::from_chars(text.data(), text.data() + x, a);
  // With the x as the last character this range is empty, which from_chars reports as an error.
  auto r2 = std::from_chars(text.data() + x + 1, text.data() + text.size(), b);
  if (r1.ec != std::errc() || r1.ptr != text.data() + x || r2.ec != std::errc() || r2.ptr != text.data() + text.size())
    return false;
  // from_chars accepts a minus sign, so negative sizes are turned away here together with zero.
  if (a < 1 || b < 1 || a > 16384 || b > 16384) return false;
  w = a;
  h = b;
  return true;
}

// Accepts a text only if the number uses all of it. In the integer branch a value too large for T
// fails, and so does a minus sign when T is unsigned, as for the seed. With trailing text such as
// "12ab", out already holds 12 when false comes back, so callers must not use it after a failure.
template <class T>
static bool ParseNumber(const std::string& s, T& out) {
  if (s.empty()) return false;
  if constexpr (std::is_floating_point_v<T>) {
    return ParseDouble(s, out);
  } else {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
  }
}

// The defaults quoted here are plain text, not taken from the fields of CommandLine, so a changed
// default or option has to be edited in both places.
const char* CommandLine::HelpText() {
  return R"(bedtime - a calm bedtime game

Usage: bedtime [options]

Window mode (default):
  --window WxH          window size (default 1280x720)
  --fullscreen          start fullscreen
  --trace               log every message sent (button clicks, tween finishes)

Headless mode:
  --headless            no window and no sound card: fixed clock, scripted input, transcript on stdout
  --script FILE         run the script FILE (see below)
  --seconds S           run S seconds of game time (without a script)
  --frames N            run N frames (without a script)
  --fps N               frames per second of the fixed clock (default 60)
  --screen WxH          screen size in pixels (default 1920x1080)
  --screenshots DIR     folder for the script's screenshots (default: the current folder)
  --audio-out FILE.wav  write the mixed sound to FILE.wav

Both:
  --seed N              seed of the random generator (default 1; the window picks one by itself)
  --prefs FILE          preferences file (default: the user's data folder)
  --scene NAME          start scene (default Splash)
  --res DIR             resource store (default: $BEDTIME_RES, else res next to the program, else the
                        installed store in ../share/bedtime/res)
  --version             the version
  --help                this text

Environment:
  BEDTIME_RES           resource store, when --res is not given
  BEDTIME_CONFIG        a JSON file laid over the configuration in the store (res/config/game.json)
  BEDTIME_CFG_KEY=VALUE sets one configuration value; "__" in KEY reaches into a section
                        (BEDTIME_CFG_ads__loadDelaySeconds=0.25); a VALUE starting with [ is read as a JSON list
  (the window also follows its display library's own driver variables; the README names them)

Script lines (coordinates are screen pixels from the top left, as in a screenshot; # starts a comment):
  wait SECONDS                      let time pass
  tap X Y                           press and release at X Y
  press X Y | move X Y | release    the pointer, one step each
  drag X1 Y1 X2 Y2 SECONDS          press at X1 Y1, move to X2 Y2 over SECONDS, release
  back                              the back key
  screen WxH                        change the screen size
  until scene NAME [timeout S]      run until scene NAME is loaded (default timeout 60 s)
  tap-object NAME                   tap the centre of the named object on screen
  screenshot NAME                   write NAME.png into the screenshot folder
  quit                              end the run

The transcript has one line per event with the game time: scene loaded, log line, link opened or refused,
message sent, script step. A bad option or script line gives one error line and exit status 2.
)";
}

std::optional<CommandLine> CommandLine::Parse(const std::vector<std::string>& args, std::string& error) {
  CommandLine c;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i past the value so that the loop does not read it as an option. The next argument is
    // taken as it is, even with leading dashes: "--scene --trace" asks for a scene called
    // "--trace".
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      c.help = true;
    } else if (a == "--version") {
      c.version = true;
    } else if (a == "--headless") {
      c.headless = true;
    } else if (a == "--fullscreen") {
      c.fullscreen = true;
    } else if (a == "--trace") {
      c.trace = true;
    } else if (a == "--script") {
      if (!value(v)) return std::nullopt;
      c.script = v;
    } else if (a == "--seconds") {
      if (!value(v)) return std::nullopt;
      double s = 0;
      // Written as !(s >= 0) so that NaN is rejected too, which s < 0 would let through. The upper
      // limit also stops infinity.
      if (!ParseNumber(v, s) || !(s >= 0) || s > 1e6) {
        error = "--seconds: not a number of seconds: " + v;
        return std::nullopt;
      }
      c.seconds = s;
    } else if (a == "--frames") {
      if (!value(v)) return std::nullopt;
      long long n = 0;
      // Zero is a valid count: the run then ends without stepping a frame.
      if (!ParseNumber(v, n) || n < 0) {
        error = "--frames: not a frame count: " + v;
        return std::nullopt;
      }
      c.frames = n;
    } else if (a == "--fps") {
      if (!value(v)) return std::nullopt;
      // Parses straight into the field, which is harmless because a failure discards c. The lower
      // bound matters to the headless runner, which divides by fps to get its time step.
      if (!ParseNumber(v, c.fps) || c.fps < 1 || c.fps > 1000) {
        error = "--fps: expected 1 to 1000: " + v;
        return std::nullopt;
      }
    } else if (a == "--seed") {
      if (!value(v)) return std::nullopt;
      if (!ParseNumber(v, c.seed)) {
        error = "--seed: not a whole number: " + v;
        return std::nullopt;
      }
      // Lets the caller tell an explicit "--seed 1" from the default, which is also 1.
      c.seedGiven = true;
    } else if (a == "--screen") {
      if (!value(v)) return std::nullopt;
      if (!ParseSize(v, c.screenW, c.screenH)) {
        error = "--screen: expected WxH, e.g. 1920x1080: " + v;
        return std::nullopt;
      }
    } else if (a == "--window") {
      if (!value(v)) return std::nullopt;
      if (!ParseSize(v, c.windowW, c.windowH)) {
        error = "--window: expected WxH, e.g. 1280x720: " + v;
        return std::nullopt;
      }
    } else if (a == "--prefs") {
      if (!value(v)) return std::nullopt;
      // An empty name would quietly fall back to the player's own preferences.
      if (v.empty()) {
        error = "--prefs: empty file name";
        return std::nullopt;
      }
      c.prefs = v;
    } else if (a == "--scene") {
      if (!value(v)) return std::nullopt;
      if (v.empty()) {
        error = "--scene: empty name";
        return std::nullopt;
      }
      c.scene = v;
    } else if (a == "--screenshots") {
      if (!value(v)) return std::nullopt;
      if (v.empty()) {
        error = "--screenshots: empty folder name";
        return std::nullopt;
      }
      c.screenshots = v;
    } else if (a == "--audio-out") {
      if (!value(v)) return std::nullopt;
      if (v.empty()) {
        error = "--audio-out: empty file name";
        return std::nullopt;
      }
      c.audioOut = v;
    } else if (a == "--res") {
      if (!value(v)) return std::nullopt;
      if (v.empty()) {
        error = "--res: empty folder name";
        return std::nullopt;
      }
      c.resources = v;
    } else {
      error = "unknown option: " + a + " (see --help)";
      return std::nullopt;
    }
  }
  // These only make sense with the fixed clock.
  if (!c.script.empty() || c.seconds || c.frames || !c.audioOut.empty()) c.headless = true;
  // Both are optionals, so a value of 0 still counts as given. A script together with one of them
  // is accepted, and the headless runner then follows the script alone.
  if (c.seconds && c.frames) {
    error = "--seconds and --frames: give one of them";
    return std::nullopt;
  }
  return c;
}

// Checks from the outside in, folder, then Scenes, then the scene file, so that the line names the
// first thing missing. The error_code overloads keep the file system calls from throwing; a path
// that cannot be examined is reported like one that does not exist.
std::string StartProblem(const std::filesystem::path& root, bool given, const std::string& scene) {
  const std::string where = given ? "--res " + root.string() : "resource store " + root.string();
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    // The hint on how to name a store is left out for a player who has just used --res.
    return where + ": no such folder" + (given ? "" : " (give one with --res DIR or BEDTIME_RES)");
  }
  if (!std::filesystem::is_directory(root / "Scenes", ec))
    return where + ": not a resource store (it has no Scenes folder)";
  // Scene names become store paths: keep them to one plain name.
  const bool plain = !scene.empty() && scene.find_first_of("/\\") == std::string::npos && scene != "." && scene != "..";
  // The name is tested before the path is built, so one such as "../x" never reaches the disk.
  // "Splash" is looked up as Scenes/Splash.json under the root.
  if (!plain || !std::filesystem::is_regular_file(root / "Scenes" / (scene + ".json"), ec))
    return "--scene " + scene + ": no such scene in " + root.string();
  return {};
}

}  // namespace bt
