/*
 * Plays the part of an ad network with timers and a seeded random draw. Loads, shows and closes
 * change state under the core's mutex, and the events that tell of them are raised by tasks on an
 * AdWorker, with no lock held. The ads point to the core weakly, so one that outlives the SDK does
 * nothing; the core owns just the rewarded video. Numbers carried by the tasks let a late load or
 * self-close see that a newer one has taken its place. Stopping sets a flag under the mutex and
 * then ends the worker, dropping queued events.
 */
#include "platform/ads/OfflineAdSdk.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <vector>

#include "platform/ads/AdWorker.h"
#include "platform/engine/Config.h"
#include "platform/engine/Log.h"

namespace bt {

namespace {
class OfflineBanner;
class OfflineInterstitial;
class OfflineRewarded;

// Only a Loaded full-screen ad can be shown, and closing leaves it Shown, so each show needs a
// load of its own. A banner goes no further than Loaded or Failed.
enum class AdState { Idle, Loading, Loaded, Failed, Showing, Shown };
constexpr const char* kNoFill = "No fill";
}  // namespace

struct OfflineAdSdk::Core {
  explicit Core(Options o) : options(o), worker(o.manualClock, o.ownThread), rng(o.seed) {}

  Options options;
  AdWorker worker;
  mutable std::mutex mutex;  // everything below
  std::mt19937_64 rng;
  bool initialized = false;
  bool muted = false;
  bool pauseOnBackground = false;
  bool stopped = false;
  // Weak, so a banner whose last handle is dropped leaves the screen even without Destroy.
  std::vector<std::weak_ptr<OfflineBanner>> banners;
  // Expires by itself if the game drops the ad during its show, which frees the screen for the
  // next one.
  std::weak_ptr<OfflineInterstitial> showingInterstitial;
  bool rewardedShowing = false;
  // Raised by each show of either full-screen kind. The first show gets 1, which leaves 0 free to
  // mean "whatever is showing" in Close.
  uint64_t showGeneration = 0;
  std::shared_ptr<OfflineRewarded> rewarded;

  // With mutex held.
  bool DrawFill() {
    // A rate that is not finite counts as 1. The draw lies in [0, 1), so a rate of 1 fills every
    // load and 0 fills none; at 0.25 a draw of 0.2 fills and one of 0.25 does not.
    const double rate = std::isfinite(options.fillRate) ? std::clamp(options.fillRate, 0.0, 1.0) : 1.0;
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < rate;
  }
  double LoadDelay() const {
    // A negative delay becomes 0, while NaN or infinity becomes one second.
    return std::isfinite(options.loadDelaySeconds) ? std::max(options.loadDelaySeconds, 0.0) : 1.0;
  }
  void Note(const char* event, const std::string& unit) const {
    if (options.logEvents) Log::Write(std::string("ad: ") + event + " " + unit);
  }
  void ScheduleAutoClose(uint64_t generation);
  void Close(uint64_t generation);  // 0: whatever is showing
};

namespace {

using Core = OfflineAdSdk::Core;

// Raised outside every lock: handlers may call back into the SDK.
template <class Args>
void Raise(const Core& core, const char* event, const std::string& unit, const AdEvent<Args>& e, const Args& args) {
  // Noted before the handlers run, so the log names the event ahead of anything they write.
  core.Note(event, unit);
  e.Raise(args);
}

// What a banner and an interstitial share: where they belong, their unit, and the state of their load.
struct LoadingAd {
  LoadingAd(std::weak_ptr<Core> core, std::string unit) : core_(std::move(core)), unit_(std::move(unit)) {}
  std::weak_ptr<Core> core_;
  // Const, so tasks can read it without the mutex. The three members below change and need the
  // core's mutex.
  const std::string unit_;
  AdState state_ = AdState::Idle;
  uint64_t loadGeneration_ = 0;
  bool destroyed_ = false;
};

// Starts a load that ends after the configured delay, filled or not, unless the ad was destroyed or loaded again
// meanwhile. `refuseWhileShowing`: a full-screen ad on screen is not reloaded under itself.
// Every load says what it asked for, so that a run's log shows each request's audience.
void NoteRequest(const std::string& unit, const AdRequest& request) {
  // Unlike Core::Note, this writes whatever logEvents says.
  Log::Write("ad: load " + unit + " (" + request.Describe() + ")");
}

// The fill is drawn here and not in the posted task, so the seeded sequence follows the order of
// the LoadAd calls. The ad must be owned by a shared_ptr: otherwise weak_from_this is empty and
// the load never ends.
template <class Ad>
void StartLoad(Ad& ad, const AdRequest& request, bool refuseWhileShowing) {
  auto core = ad.core_.lock();
  if (!core) return;
  uint64_t gen;
  bool fill;
  {
    std::lock_guard<std::mutex> lock(core->mutex);
    if (ad.destroyed_ || core->stopped || (refuseWhileShowing && ad.state_ == AdState::Showing)) return;
    // If a second load starts before the first ends, the counter goes from 1 to 2; the task
    // carrying 1 then sees the mismatch and returns, so only the newer load reports.
    gen = ++ad.loadGeneration_;
    // Reloading a loaded ad takes its readiness away: IsLoaded turns false and a banner leaves the
    // screen until the new load is filled.
    ad.state_ = AdState::Loading;
    fill = core->DrawFill();
  }
  NoteRequest(ad.unit_, request);
  // The task holds the ad weakly, so a pending load does not keep a dropped ad alive.
  core->worker.Post(core->LoadDelay(), [weak = ad.weak_from_this(), gen, fill] {
    auto self = weak.lock();
    if (!self) return;
    auto core = self->core_.lock();
    if (!core) return;
    {
      std::lock_guard<std::mutex> lock(core->mutex);
      if (self->destroyed_ || self->loadGeneration_ != gen) return;
      self->state_ = fill ? AdState::Loaded : AdState::Failed;
    }
    if (fill) Raise(*core, "loaded", self->unit_, self->OnAdLoaded, AdEventArgs{});
    else Raise(*core, "failed-to-load", self->unit_, self->OnAdFailedToLoad, AdFailedToLoadEventArgs{kNoFill});
  });
}

// Show and Hide only set a flag, and OnScreen combines it with the load state when the display is
// asked for. A banner hidden during its load therefore still raises its loaded event but stays off
// screen.
class OfflineBanner : public BannerView, public LoadingAd, public std::enable_shared_from_this<OfflineBanner> {
 public:
  OfflineBanner(std::weak_ptr<Core> core, std::string unit, AdPosition position)
      : LoadingAd(std::move(core), std::move(unit)), position_(position) {}

  void LoadAd(const AdRequest& request) override { StartLoad(*this, request, false); }
  void Show() override { SetVisible(true); }
  void Hide() override { SetVisible(false); }
  void Destroy() override {
    if (auto core = core_.lock()) {
      std::lock_guard<std::mutex> lock(core->mutex);
      destroyed_ = true;
    }
  }

  // With the core's mutex held.
  bool OnScreen() const { return !destroyed_ && visible_ && state_ == AdState::Loaded; }
  AdPosition Position() const { return position_; }

 private:
  void SetVisible(bool on) {
    if (auto core = core_.lock()) {
      std::lock_guard<std::mutex> lock(core->mutex);
      visible_ = on;
    }
  }
  const AdPosition position_;
  bool visible_ = true;  // a banner shows itself once loaded unless hidden
};

class OfflineInterstitial : public InterstitialAd,
                            public LoadingAd,
                            public std::enable_shared_from_this<OfflineInterstitial> {
 public:
  OfflineInterstitial(std::weak_ptr<Core> core, std::string unit) : LoadingAd(std::move(core), std::move(unit)) {}

  void LoadAd(const AdRequest& request) override { StartLoad(*this, request, true); }
  bool IsLoaded() const override {
    auto core = core_.lock();
    if (!core) return false;
    std::lock_guard<std::mutex> lock(core->mutex);
    return !destroyed_ && state_ == AdState::Loaded;
  }
  void Show() override {
    auto core = core_.lock();
    if (!core) return;
    uint64_t gen;
    {
      std::lock_guard<std::mutex> lock(core->mutex);
      if (destroyed_ || core->stopped || state_ != AdState::Loaded) return;
      // A refused show raises no event and leaves the state at Loaded, so the game can try again
      // later.
      if (!core->showingInterstitial.expired() || core->rewardedShowing) return;  // one full-screen ad at a time
      state_ = AdState::Showing;
      core->showingInterstitial = weak_from_this();
      gen = ++core->showGeneration;
    }
    // Posted, not raised here, so that handlers run as worker tasks and not inside the caller's
    // Show. It is due at once and the self-close later, so opening comes first.
    core->worker.Post(0, [weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self) return;
      auto core = self->core_.lock();
      if (!core) return;
      {
        std::lock_guard<std::mutex> lock(core->mutex);
        if (self->destroyed_) return;
      }
      Raise(*core, "opened", self->unit_, self->OnAdOpening, AdEventArgs{});
    });
    core->ScheduleAutoClose(gen);
  }
  void Destroy() override {
    auto core = core_.lock();
    if (!core) return;
    std::lock_guard<std::mutex> lock(core->mutex);
    destroyed_ = true;
    // Another interstitial may be the one showing, hence the comparison. Destroying the showing
    // one frees the screen without a closed event; its self-close then finds nothing showing or a
    // newer generation.
    if (core->showingInterstitial.lock().get() == this) core->showingInterstitial.reset();
  }

  // The close button (core mutex held): the event itself is posted by the caller.
  void MarkClosed() { state_ = AdState::Shown; }
  bool Destroyed() const { return destroyed_; }
  const std::string& Unit() const { return unit_; }
};

// One object serves all units, since the unit comes with each LoadAd. Tasks carry their own copy
// of it, so an event names the unit it was raised for even if unit_ has changed since.
class OfflineRewarded : public RewardBasedVideoAd, public std::enable_shared_from_this<OfflineRewarded> {
 public:
  explicit OfflineRewarded(std::weak_ptr<Core> core) : core_(std::move(core)) {}

  void LoadAd(const AdRequest& request, const std::string& adUnitId) override {
    auto core = core_.lock();
    if (!core) return;
    uint64_t gen;
    bool fill;
    {
      std::lock_guard<std::mutex> lock(core->mutex);
      // Refusing a load during a show also keeps unit_ from changing under the ad on screen.
      if (core->stopped || state_ == AdState::Showing) return;
      unit_ = adUnitId;
      gen = ++loadGeneration_;
      state_ = AdState::Loading;
      fill = core->DrawFill();
    }
    NoteRequest(adUnitId, request);
    core->worker.Post(core->LoadDelay(), [weak = weak_from_this(), gen, fill, unit = adUnitId] {
      auto self = weak.lock();
      if (!self) return;
      auto core = self->core_.lock();
      if (!core) return;
      {
        std::lock_guard<std::mutex> lock(core->mutex);
        if (self->loadGeneration_ != gen) return;
        self->state_ = fill ? AdState::Loaded : AdState::Failed;
      }
      if (fill) Raise(*core, "loaded", unit, self->OnAdLoaded, AdEventArgs{});
      else Raise(*core, "failed-to-load", unit, self->OnAdFailedToLoad, AdFailedToLoadEventArgs{kNoFill});
    });
  }
  bool IsLoaded() const override {
    auto core = core_.lock();
    if (!core) return false;
    std::lock_guard<std::mutex> lock(core->mutex);
    return state_ == AdState::Loaded;
  }
  void Show() override {
    auto core = core_.lock();
    if (!core) return;
    uint64_t gen;
    std::string unit;
    {
      std::lock_guard<std::mutex> lock(core->mutex);
      if (core->stopped || state_ != AdState::Loaded) return;
      if (!core->showingInterstitial.expired() || core->rewardedShowing) return;
      state_ = AdState::Showing;
      core->rewardedShowing = true;
      gen = ++core->showGeneration;
      unit = unit_;
    }
    core->worker.Post(0, [weak = weak_from_this(), unit] {
      auto self = weak.lock();
      if (!self) return;
      auto core = self->core_.lock();
      if (!core) return;
      // Both events share one task, so no other task's event can come between them.
      Raise(*core, "opened", unit, self->OnAdOpening, AdEventArgs{});
      Raise(*core, "started", unit, self->OnAdStarted, AdEventArgs{});
    });
    core->ScheduleAutoClose(gen);
  }

  // Core mutex held.
  void MarkClosed() { state_ = AdState::Shown; }
  const std::string& Unit() const { return unit_; }

 private:
  std::weak_ptr<Core> core_;
  std::string unit_;
  AdState state_ = AdState::Idle;
  uint64_t loadGeneration_ = 0;
};

}  // namespace

void Core::ScheduleAutoClose(uint64_t generation) {
  // The core may be captured bare: it owns the worker, which is joined before the core goes.
  worker.Post(AutoCloseSeconds(options.autoCloseSeconds), [this, generation] { Close(generation); });
}

// Ends a show in two steps: the state changes at once, so GetDisplay no longer reports the ad, and
// the events follow in a posted task. The self-close passes its show's number. If show 3 was
// closed by button, its timer still fires with 3, but finds nothing showing, or finds the counter
// at 4 and leaves the newer ad alone.
void Core::Close(uint64_t generation) {
  std::shared_ptr<OfflineInterstitial> interstitial;
  std::shared_ptr<OfflineRewarded> video;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopped || (generation != 0 && generation != showGeneration)) return;
    if ((interstitial = showingInterstitial.lock())) {
      interstitial->MarkClosed();
      showingInterstitial.reset();
    } else if (rewardedShowing) {
      rewardedShowing = false;
      video = rewarded;
      video->MarkClosed();
    } else {
      return;
    }
  }
  // Closed from the overlay on the main thread, the event still comes from the SDK thread.
  if (interstitial) {
    // The game may drop or destroy the interstitial before this task runs; either way no closed
    // event is raised.
    worker.Post(0, [this, weak = std::weak_ptr<OfflineInterstitial>(interstitial)] {
      auto ad = weak.lock();
      if (!ad) return;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (ad->Destroyed()) return;
      }
      Raise(*this, "closed", ad->Unit(), ad->OnAdClosed, AdEventArgs{});
    });
  } else {
    std::string unit;
    {
      std::lock_guard<std::mutex> lock(mutex);
      unit = video->Unit();
    }
    // The reward comes with the close, by button or by timer alike, and ahead of the closed event
    // so that a closed handler finds it already granted.
    worker.Post(0, [this, video, unit] {
      Raise(*this, "rewarded", unit, video->OnAdRewarded, Reward{"Reward", 1.0});
      Raise(*this, "closed", unit, video->OnAdClosed, AdEventArgs{});
    });
  }
}

// For example 3 stays 3, while 0, -1, 8 and NaN all give 5; zero does not mean closing at once.
double OfflineAdSdk::AutoCloseSeconds(double configured) {
  return std::isfinite(configured) && configured > 0 && configured < kLongestShowSeconds ? configured
                                                                                         : kLongestShowSeconds;
}

OfflineAdSdk::Options OfflineAdSdk::OptionsFromConfig(bool headless) {
  const Config& c = Config::Instance();
  Options o;
  o.loadDelaySeconds = c.GetNumber("ads.loadDelaySeconds", 1);
  o.fillRate = c.GetNumber("ads.fillRate", 1);
  const double seed = c.GetNumber("ads.seed", 1);
  // A negative or non-finite seed becomes 1, and a fraction is dropped, so 7.9 seeds with 7.
  o.seed = std::isfinite(seed) && seed >= 0 ? static_cast<uint64_t>(seed) : 1;
  o.autoCloseSeconds = c.GetNumber("ads.autoCloseSeconds", kLongestShowSeconds);
  o.manualClock = headless;
  o.logEvents = headless;
  return o;
}

OfflineAdSdk::OfflineAdSdk() : OfflineAdSdk(Options{}) {}

OfflineAdSdk::OfflineAdSdk(Options options) : core_(std::make_shared<Core>(options)) {
  // Set after the core is built, because the video needs a weak pointer to a core that a
  // shared_ptr already owns.
  core_->rewarded = std::make_shared<OfflineRewarded>(core_);
}

OfflineAdSdk::~OfflineAdSdk() { Stop(); }

// The mutex is released before the worker is stopped: a running task may need it to finish, and
// joining while holding it would deadlock. The core itself stays, so later calls find the flag and
// return.
void OfflineAdSdk::Stop() {
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->stopped = true;
  }
  core_->worker.Stop();
}

void OfflineAdSdk::Initialize(const std::string& appId) {
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (core_->stopped) return;
    // Loads and shows do not check this flag; it only answers Initialized.
    core_->initialized = true;
  }
  core_->Note("initialised", appId);
}

void OfflineAdSdk::SetApplicationMuted(bool muted) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->muted = muted;
}

void OfflineAdSdk::SetiOSAppPauseOnBackground(bool pause) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->pauseOnBackground = pause;  // nothing on this platform; kept for the interface
}

RewardBasedVideoAd& OfflineAdSdk::RewardBasedVideo() { return *core_->rewarded; }

std::shared_ptr<BannerView> OfflineAdSdk::CreateBanner(const std::string& adUnitId, AdSize, AdPosition position) {
  auto banner = std::make_shared<OfflineBanner>(core_, adUnitId, position);
  std::lock_guard<std::mutex> lock(core_->mutex);
  // Clears out dropped banners, so the list does not grow with every banner ever made.
  std::erase_if(core_->banners, [](const std::weak_ptr<OfflineBanner>& w) { return w.expired(); });
  core_->banners.push_back(banner);
  return banner;
}

std::shared_ptr<InterstitialAd> OfflineAdSdk::CreateInterstitial(const std::string& adUnitId) {
  // Not listed in the core, which learns of an interstitial only when it is shown.
  return std::make_shared<OfflineInterstitial>(core_, adUnitId);
}

// Must be called without the core's mutex, as the tasks that may run or be waited for here take it
// themselves.
void OfflineAdSdk::Tick(double dt) { core_->worker.Advance(dt); }

OfflineAdSdk::Display OfflineAdSdk::GetDisplay() const {
  Display d;
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (core_->stopped) return d;
  for (auto& w : core_->banners)
    if (auto b = w.lock(); b && b->OnScreen()) {
      // With several banners on screen, the one created last decides the position.
      d.banner = true;
      d.bannerPosition = b->Position();
    }
  if (!core_->showingInterstitial.expired()) d.fullScreen = FullScreen::Interstitial;
  else if (core_->rewardedShowing) d.fullScreen = FullScreen::RewardedVideo;
  return d;
}

void OfflineAdSdk::CloseFullScreen() { core_->Close(0); }

void OfflineAdSdk::ClickFullScreen() {
  std::string unit;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (core_->stopped) return;
    if (auto interstitial = core_->showingInterstitial.lock()) unit = interstitial->Unit();
    else if (core_->rewardedShowing) unit = core_->rewarded->Unit();
    else return;
  }
  // A child taps wherever it likes: the ad leads nowhere outside the game, as no grown-up has passed a
  // parental gate for it.
  core_->Note("tap-held-back", unit);
}

bool OfflineAdSdk::Initialized() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->initialized;
}

bool OfflineAdSdk::Muted() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->muted;
}

// A default id, matching no running thread, when the SDK has no thread of its own or has already
// joined it.
std::thread::id OfflineAdSdk::ThreadId() const { return core_->worker.ThreadId(); }

}  // namespace bt
