/*
 * Drives the engine frame by frame without a window and writes a time-stamped transcript of what
 * happens. Run either hands script steps to RunStep one at a time or, with no script, plays a set
 * number of frames or seconds. Within this file the engine's time moves only through Frame, so a
 * step queues its input first and then calls Frame to have it handled. The constructor's hooks and
 * the steps all write through Say, which stamps lines from the shared now_.
 */
#include "platform/runner/HeadlessRunner.h"

#include <cstdio>

#include "platform/engine/Log.h"

namespace bt {

// Engine, options and transcript are kept by reference, so they must outlive the runner. The fps
// must not be 0, as it is the divisor here; 50 gives steps of 0.02 s.
HeadlessRunner::HeadlessRunner(Engine& engine, const CommandLine& options, std::ostream& transcript, Hooks hooks)
    : engine_(engine),
      options_(options),
      out_(transcript),
      hooks_(std::move(hooks)),
      dt_(1.0f / static_cast<float>(options.fps)) {
  // Log lines may come from the ad SDK's thread: the transcript takes its own lock and a copy of the clock.
  Log::SetQuiet(true);
  // Lines starting with "link " or "ad: " enter the transcript as they are; others get "log: " in
  // front.
  Log::SetSink([this](std::string_view line) {
    std::string l(line);
    const bool bare = l.rfind("link ", 0) == 0 || l.rfind("ad: ", 0) == 0;
    Say(bare ? l : "log: " + l);
  });
  // Names and messages come from the content: excerpts, so that no file makes a line of megabytes.
  engine_.SetSceneLoadedHook(
      [this](const std::string& name) { Say("scene loaded: " + Log::Excerpt(name, Log::kQuoteBytes)); });
  engine_.SetMessageHook([this](SceneObject* target, std::string_view message) {
    Say("message: " + (target ? Log::Excerpt(target->name, Log::kQuoteBytes) : std::string("?")) + "." +
        Log::Excerpt(message, Log::kQuoteBytes));
  });
  // No screen to keep lit here; the transcript shows when the game would let it sleep.
  engine_.SetKeepAwakeHook([this](bool on) { Say(on ? "screen: kept awake" : "screen: may sleep"); });
}

// The sink and the hooks hold `this`, so they are taken off before the members they use are gone.
HeadlessRunner::~HeadlessRunner() {
  Log::SetSink(nullptr);
  Log::SetQuiet(false);
  engine_.SetSceneLoadedHook(nullptr);
  engine_.SetMessageHook(nullptr);
  engine_.SetKeepAwakeHook(nullptr);
}

// At 1.5 s a line starts with "[    1.500] ". Flushing each line keeps the transcript complete up
// to the last one even if the process dies.
void HeadlessRunner::Say(const std::string& line) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%9.3f] ", now_.load());
  std::lock_guard<std::mutex> lock(mutex_);
  out_ << stamp << line << '\n';
  out_.flush();
}

void HeadlessRunner::Frame() {
  // Stamp events with the time of the frame they happen in.
  now_.store(engine_.Time() + dt_);
  engine_.Step(dt_);
  now_.store(engine_.Time());
}

// Rounds up to whole frames: 0.02 s at 60 fps takes two. The 1e-9 keeps a rounding error in the
// summed time from adding a frame, and 0 seconds runs none.
void HeadlessRunner::Frames(double seconds) {
  const double end = engine_.Time() + seconds - 1e-9;
  while (engine_.Time() < end && !quit_) Frame();
}

// The height is read on each call because a screen step can change it. With a height of 1080, y =
// 100 becomes 980.
Vec2 HeadlessRunner::ToEngine(double x, double y) const {
  // Scripts speak in screenshot pixels (top left); the engine's screen has its origin at the bottom left.
  return {static_cast<float>(x), static_cast<float>(engine_.ScreenHeight() - y)};
}

int HeadlessRunner::RunStep(const ScriptStep& s) {
  using K = ScriptStep::Kind;
  Input& in = engine_.GetInput();
  Say("step " + std::to_string(s.line) + ": " + Log::Excerpt(s.text));
  switch (s.kind) {
    case K::Wait: Frames(s.seconds); break;
    case K::Tap:
      // Down and up get a frame each, so the press lasts across a frame instead of starting and
      // ending in the same one.
      in.Queue(Input::EventKind::Down, ToEngine(s.x1, s.y1));
      Frame();
      in.Queue(Input::EventKind::Up, ToEngine(s.x1, s.y1));
      Frame();
      break;
    case K::Press:
      in.Queue(Input::EventKind::Down, ToEngine(s.x1, s.y1));
      Frame();
      break;
    case K::Move:
      in.Queue(Input::EventKind::Move, ToEngine(s.x1, s.y1));
      Frame();
      break;
    case K::Release:
      in.Queue(Input::EventKind::Up, in.PointerPosition());
      Frame();
      break;
    case K::Drag: {
      in.Queue(Input::EventKind::Down, ToEngine(s.x1, s.y1));
      Frame();
      // The division is cut to a whole number: 0.25 s at 50 fps makes 12 moves. At least one is
      // made, so a drag of 0 seconds still travels, and the last move (i == steps) lands on the
      // end point.
      const int steps = std::max(1, static_cast<int>(s.seconds / dt_));
      for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        in.Queue(Input::EventKind::Move, ToEngine(s.x1 + (s.x2 - s.x1) * t, s.y1 + (s.y2 - s.y1) * t));
        Frame();
      }
      in.Queue(Input::EventKind::Up, ToEngine(s.x2, s.y2));
      Frame();
      break;
    }
    case K::Back:
      in.Queue(Input::EventKind::Back);
      Frame();
      break;
    case K::Screen:
      engine_.SetScreenSize(s.w, s.h);
      Frame();
      break;
    case K::UntilScene: {
      // The timeout counts engine time, not real time. A scene that is already active passes
      // without running a frame.
      const double end = engine_.Time() + s.seconds;
      while (!(engine_.ActiveScene() && engine_.ActiveScene()->Name() == s.name)) {
        if (engine_.Time() >= end) {
          Say("error: line " + std::to_string(s.line) + ": scene " + Log::Excerpt(s.name, Log::kQuoteBytes) +
              " not loaded within " + std::to_string(s.seconds) + " s");
          return 1;
        }
        Frame();
      }
      break;
    }
    case K::TapObject: {
      SceneObject* o = engine_.Find(s.name);
      // The point is already in engine coordinates, so it skips ToEngine. It is looked up once:
      // the release goes to the same spot even if the object moves during the first frame.
      std::optional<Vec2> p = (o && hooks_.locate) ? hooks_.locate(o) : std::nullopt;
      if (!p) {
        Say("error: line " + std::to_string(s.line) + ": no object " + Log::Quote(s.name) + " on screen");
        return 1;
      }
      in.Queue(Input::EventKind::Down, *p);
      Frame();
      in.Queue(Input::EventKind::Up, *p);
      Frame();
      break;
    }
    case K::Screenshot: {
      if (!hooks_.screenshot) break;  // nothing draws in this build
      auto dir = options_.screenshots.empty() ? std::filesystem::current_path() : options_.screenshots;
      std::error_code ec;
      // An error here does not end the step by itself; it only adds the reason to the message if
      // the write then fails.
      std::filesystem::create_directories(dir, ec);
      auto file = dir / (s.name + ".png");
      if (!hooks_.screenshot(file)) {
        Say("error: line " + std::to_string(s.line) + ": screenshot " + file.string() + " could not be written" +
            (ec ? ": " + ec.message() : ""));
        return 1;
      }
      Say("screenshot: " + file.string());
      break;
    }
    case K::Quit: quit_ = true; break;
  }
  return 0;
}

// A given script takes precedence over the frame and second options. The first failing step ends
// the run with its status, while quit ends it with 0.
int HeadlessRunner::Run(const Script* script) {
  if (script) {
    for (auto& s : script->steps) {
      if (quit_) break;
      if (int rc = RunStep(s)) return rc;
    }
    Say("script done");
    return 0;
  }
  if (options_.frames) {
    for (long long i = 0; i < *options_.frames; ++i) Frame();
  } else {
    Frames(options_.seconds.value_or(10.0));
  }
  Say("done");
  return 0;
}

}  // namespace bt
