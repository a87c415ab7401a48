#pragma once
#include <limits>

namespace bt {

// The loop policy of the window and of the page, one for both; plain C++ on a clock of seconds.
//
// - Game time keeps the clock: each frame runs fixed steps of the target rate, as many as the clock asks
//   (a slow device that draws one frame a second runs sixty steps in it), and a debt longer than
//   kMaxFineSeconds (a long wait) is stepped first in steps of at most kMaxStep, at most kMaxCatchUpPerFrame
//   of it a frame (the frames after it come at once until the game is back with the clock). A gap of the clock longer
//   than `maxCatchUp` (a stalled page) counts only that much.
// - The calm frame rate: with Engine::CalmFrameRate set and nothing touched for kFullRateAfterTouch, frames
//   come at most that often (on the rate's own grid, so that a 60 Hz display gives 24, not 20); a touch
//   brings the full rate back at once.
// - Stillness: a frame that drew nothing is followed by a wait for an event or the next timed wait of the
//   game (and, while the screen is kept lit, a look in every kStillPoll: behaviours may watch the clock).
// - The window's vsync that does not wait (a virtual X server's GL) is seen from frames far faster than the
//   target, counted over half a second; from then on SleepAfter keeps the target rate by the clock.
class FramePacer {
 public:
  static constexpr double kInfinity = std::numeric_limits<double>::infinity();
  static constexpr double kMaxStep = 0.1;
  static constexpr double kMaxFineSeconds = 1.0;
  static constexpr double kMaxCatchUpPerFrame = 60.0;
  static constexpr double kStillPoll = 0.05;
  static constexpr double kFullRateAfterTouch = 2.0;
  // The page's cap: a hidden or stalled page does not race to catch up.
  static constexpr double kPageCatchUp = 1.0;
  // The window's: a wait of an hour after the night's end is stepped, a machine's suspend of a day is not.
  static constexpr double kWindowCatchUp = 3600.0;

  struct Frame {
    double catchUp = 0;  // seconds to step first, undrawn, in steps of at most kMaxStep
    int steps = 0;       // then steps of dt; the last one draws. Nothing at all: nothing to do this frame
    double dt = 0;
  };
  // What the engine says after a frame's steps.
  struct After {
    bool drew = false;               // the last step drew something new
    int targetFps = 60;              // Engine::TargetFrameRate
    int calmFps = 0;                 // Engine::CalmFrameRate
    double nextTimerIn = kInfinity;  // Engine::NextTimerIn
    bool keptAwake = true;           // Engine::IsKeptAwake
  };

  explicit FramePacer(double maxCatchUp = kWindowCatchUp, bool vsync = false)
      : maxCatchUp_(maxCatchUp), vsync_(vsync) {}

  // Seconds from `now` the loop may wait before its next frame: 0, a frame now; infinity, until an event.
  // Every call counts the clock (capped by maxCatchUp) into the time owed to the game.
  double WaitFor(double now);
  // What the last wait WaitFor asked for is for (the loop's figures): a calm frame not due yet, nothing
  // moving on screen, or a step of the target rate not due yet.
  enum class Why { Calm, Still, Step };
  Why Waiting() const { return why_; }
  // The steps of a frame started at `now`.
  Frame Next(double now, int targetFps);
  // After the frame started at `start`.
  void Done(double start, const After& after);
  // A touch, a press or the back key at `now`: the full rate, at once.
  void Touched(double now);
  // Any other event: a still wait ends (it may change what is shown); a calm frame still waits.
  void Woken() { stillUntil_ = 0; }
  // After a pause (a hidden page): the next frame steps once, as if one step had passed.
  void Reset();

  // The window: seconds to sleep after a frame that started at `start` and presented by `end`, to keep
  // the target rate where the display does not wait (no vsync, a hidden window, a vsync seen not to wait).
  double SleepAfter(double start, double end, int targetFps, bool visible);
  bool VsyncWaits() const { return vsync_; }

 private:
  void Count(double now);

  const double maxCatchUp_;
  bool started_ = false;
  double seen_ = 0;      // the clock at the last call
  double owed_ = 0;      // clock seconds not yet stepped; dips a little below 0 to absorb jitter
  bool behind_ = false;  // more is owed than the last frame could step
  double stillUntil_ = 0;
  double calmDue_ = 0;  // when the next calm frame is due; 0: none held
  double lastDue_ = 0;
  double stepDue_ = 0;   // the frame came before a step was due
  Why why_ = Why::Step;  // the calm grid: when the last calm frame was due
  static constexpr double kCalmSlack = 0.002;
  double touchedAt_ = -kInfinity;
  bool vsync_;
  double countFrom_ = 0;
  int count_ = -1;
};

}  // namespace bt
