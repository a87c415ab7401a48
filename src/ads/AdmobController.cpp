/*
 * Runs a banner, an interstitial and a rewarded video through the ad SDK. initAdmob opens the
 * gate: until it has run, the open, close and request calls return at once. It checks the
 * identifiers, starts the SDK, hooks the handlers up through Bind and asks for the first ads.
 * Events come back through a shared Link, and a closed ad sets an atomic flag that Update turns
 * into a new request. The banner pointer is used from both threads, so callers work on a copy
 * taken under adsMutex_.
 */
#include "ads/AdmobController.h"

#include "platform/engine/Config.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/NumberText.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(AdmobController);

void AdmobController::Describe(Schema<AdmobController>& s) {
  s.Message("initAdmob", &AdmobController::initAdmob);
  s.Message("OpenBanner", &AdmobController::OpenBanner);
  s.Message("CloseBanner", &AdmobController::CloseBanner);
  s.Message("RequestFull", &AdmobController::RequestFull);
  s.Message("OpenFull", &AdmobController::OpenFull);
  s.Message("RequestReward", &AdmobController::RequestReward);
  s.Message("OpenReward", &AdmobController::OpenReward);
}

// The identifiers are read once, here, so the configuration has to be loaded before the component
// is created; a later change to it does not reach this object.
AdmobController::AdmobController()
    : appID(Config::Instance().GetString("ads.appId")),
      bannerID(Config::Instance().GetString("ads.bannerId")),
      fullID(Config::Instance().GetString("ads.interstitialId")),
      rewardID(Config::Instance().GetString("ads.rewardedId")),
      link_(std::make_shared<Link>()) {
  link_->owner = this;
}

// A copy gets a Link of its own, so events bound by the original keep going to the original. Ads,
// flags and the last shown time take their defaults, and the copy needs its own initAdmob.
AdmobController::AdmobController(const AdmobController& o)
    : Behaviour(o),
      appID(o.appID),
      bannerID(o.bannerID),
      fullID(o.fullID),
      rewardID(o.rewardID),
      link_(std::make_shared<Link>()) {
  link_->owner = this;
}

AdmobController::~AdmobController() {
  {
    // The mutex is recursive, so a thread already inside a handler can take it again without
    // blocking itself.
    std::lock_guard<std::recursive_mutex> lock(link_->mutex);
    link_->owner = nullptr;
  }
  // Moved out under the lock but destroyed after it: adsMutex_ is not recursive, and a banner
  // handler running during Destroy would need it in Banner().
  std::shared_ptr<BannerView> banner;
  {
    std::lock_guard<std::mutex> lock(adsMutex_);
    banner = std::move(bannerView);
  }
  if (banner) banner->Destroy();
  if (interstitial) interstitial->Destroy();
}

AdmobController* AdmobController::Instance() {
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  SceneObject* object = engine->Find("Admob");
  return object ? object->GetComponent<AdmobController>() : nullptr;
}

void AdmobController::Awake() { Engine::Get().DontDestroyOnLoad(GameObject()); }

void AdmobController::Update() {
  // exchange reads and clears the flag in one step, so a close arriving at that moment is kept for
  // the next frame. Several closes before one Update merge into a single request.
  if (fullRequested_.exchange(false)) RequestFull();
  if (rewardRequested_.exchange(false)) RequestReward();
}

// Wraps a member handler for the SDK's event lists. The callback holds the Link weakly and finds
// the controller through it on each event; sender is passed on as an identity and is not
// dereferenced here.
template <class Args>
std::function<void(const Args&)> AdmobController::Bind(Method<Args> method, const void* sender) const {
  return [weak = std::weak_ptr<Link>(link_), method, sender](const Args& args) {
    // Declared before the lock, so the mutex is released before this reference, possibly the last,
    // lets the Link go.
    const std::shared_ptr<Link> link = weak.lock();
    if (!link) return;
    std::lock_guard<std::recursive_mutex> lock(link->mutex);
    if (link->owner) (link->owner->*method)(sender, args);
  };
}

// Our players are small children: every request is child-directed and asks for general-audience ads only.
AdRequest AdmobController::CreateRequest() const {
  return AdRequest::Builder().TagForChildDirectedTreatment(true).SetMaxAdContentRating(AdRequest::kRatingG).Build();
}

bool AdmobController::CheckId(const char* ad, const std::string& id, bool isApp) {
  if (isApp ? AdSdk::IsAppId(id) : AdSdk::IsAdUnitId(id)) return true;
  Log::Write(std::string("Ads: ") + ad + " off: identifier \"" + id + "\" is not of the form ca-app-pub-<16 digits>" +
             (isApp ? "~" : "/") + "<10 digits>");
  return false;
}

// Hands out a shared copy, so the banner outlives the lock even if another thread replaces or
// clears bannerView meanwhile.
std::shared_ptr<BannerView> AdmobController::Banner() const {
  std::lock_guard<std::mutex> lock(adsMutex_);
  return bannerView;
}

void AdmobController::initAdmob() {
  if (isAdmobInited) return;
  Log::Write("Init Admob");
  // Set before the checks, so a bad application identifier or an absent SDK is not tried again.
  // The request methods then stop at their own null tests.
  isAdmobInited = true;
  // Without an application of ours the SDK is not started at all.
  if (!CheckId("every ad", appID, true)) return;
  // Each ad is checked by itself, so one bad identifier leaves the others working. The banner's
  // result stays local because the banner is created just below, while the other two are consulted
  // on every later request.
  const bool bannerOn = CheckId("the banner", bannerID, false);
  fullOn_ = CheckId("the interstitial", fullID, false);
  rewardOn_ = CheckId("the rewarded video", rewardID, false);
  sdk = AdSdk::Instance();
  if (!sdk) return;
  sdk->Initialize(appID);
  sdk->SetApplicationMuted(true);
  sdk->SetiOSAppPauseOnBackground(true);

  rewardBasedVideo = &sdk->RewardBasedVideo();
  const void* video = rewardBasedVideo;
  // Handlers go on before RequestReward starts the load, so an early result is not missed.
  rewardBasedVideo->OnAdLoaded += Bind(&AdmobController::HandleRewardBasedVideoLoaded, video);
  rewardBasedVideo->OnAdFailedToLoad += Bind(&AdmobController::HandleRewardBasedVideoFailedToLoad, video);
  rewardBasedVideo->OnAdOpening += Bind(&AdmobController::HandleRewardBasedVideoOpened, video);
  rewardBasedVideo->OnAdStarted += Bind(&AdmobController::HandleRewardBasedVideoStarted, video);
  rewardBasedVideo->OnAdRewarded += Bind(&AdmobController::HandleRewardBasedVideoRewarded, video);
  rewardBasedVideo->OnAdClosed += Bind(&AdmobController::HandleRewardBasedVideoClosed, video);
  rewardBasedVideo->OnAdLeavingApplication += Bind(&AdmobController::HandleRewardBasedVideoLeftApplication, video);
  RequestReward();

  Log::Write("Open Banner");
  std::shared_ptr<BannerView> old = Banner();
  if (old) old->Destroy();
  std::shared_ptr<BannerView> banner =
      bannerOn ? sdk->CreateBanner(bannerID, AdSize::SmartBanner, AdPosition::Top) : nullptr;
  if (banner) {
    banner->OnAdLoaded += Bind(&AdmobController::HandleOnBannerLoaded, banner.get());
    banner->OnAdFailedToLoad += Bind(&AdmobController::HandleOnBannerFailedToLoad, banner.get());
  }
  {
    // Stored before the load: its loaded handler looks for it.
    std::lock_guard<std::mutex> lock(adsMutex_);
    bannerView = banner;
  }
  if (banner) banner->LoadAd(CreateRequest());
  // Records the wish, not the result: the load may still be under way.
  isBanner = true;
  RequestFull();
}

void AdmobController::OpenBanner() {
  if (!isAdmobInited) return;
  if (std::shared_ptr<BannerView> banner = Banner()) {
    banner->Show();
    isBanner = true;
  }
}

void AdmobController::CloseBanner() {
  if (!isAdmobInited) return;
  if (std::shared_ptr<BannerView> banner = Banner()) banner->Hide();
  isBanner = false;
}

// Each load gets a new interstitial object with its handlers bound to it, and the previous one is
// destroyed first. The pending flag is cleared because this request already answers it.
void AdmobController::RequestFull() {
  if (!isAdmobInited || !sdk || !fullOn_) return;
  fullRequested_ = false;
  if (interstitial) interstitial->Destroy();
  interstitial = sdk->CreateInterstitial(fullID);
  if (!interstitial) return;
  const void* ad = interstitial.get();
  interstitial->OnAdLoaded += Bind(&AdmobController::HandleOnAdLoaded, ad);
  interstitial->OnAdFailedToLoad += Bind(&AdmobController::HandleOnAdFailedToLoad, ad);
  interstitial->OnAdOpening += Bind(&AdmobController::HandleOnAdOpened, ad);
  interstitial->OnAdClosed += Bind(&AdmobController::HandleOnAdClosed, ad);
  interstitial->OnAdLeavingApplication += Bind(&AdmobController::HandleOnAdLeavingApplication, ad);
  interstitial->LoadAd(CreateRequest());
}

void AdmobController::OpenFull() {
  if (!isAdmobInited) return;
  if (interstitial && interstitial->IsLoaded()) {
    const double now = Engine::Get().RealTimeSinceStartup();
    // The start value of -1 means none shown yet. Without the >= 0 test, a first call at 10 s
    // would give 10 - (-1) = 11, below 180, and be held back. After one shown at 100 s, a call at
    // 250 s gives 150 and returns with the loaded ad kept for later; at 280 s the gap is 180 and
    // it shows.
    if (lastFullShown_ >= 0 && now - lastFullShown_ < kInterstitialGapSeconds) {
      Log::Write("Interstitial held back: one was shown " + std::to_string(static_cast<int>(now - lastFullShown_)) +
                 " s ago (at most one in " + std::to_string(static_cast<int>(kInterstitialGapSeconds)) + " s)");
      return;
    }
    lastFullShown_ = now;
    interstitial->Show();
  } else {
    // Nothing is shown by this call and the gap is not restarted; it just starts a load for a
    // later one.
    RequestFull();
  }
}

// Unlike the interstitial, the rewarded video is one SDK object used again for every load, so its
// handlers from initAdmob stay attached and must not be added here.
void AdmobController::RequestReward() {
  if (!isAdmobInited || !rewardBasedVideo || !rewardOn_) return;
  rewardRequested_ = false;
  rewardBasedVideo->LoadAd(CreateRequest(), rewardID);
}

void AdmobController::OpenReward() {
  if (!isAdmobInited) return;
  if (rewardBasedVideo && rewardBasedVideo->IsLoaded()) rewardBasedVideo->Show();
  else RequestReward();
}

// ---- SDK thread

void AdmobController::HandleOnBannerLoaded(const void*, const AdEventArgs&) {
  Log::Write("HandleBannerLoaded event received");
  if (!isAdmobInited) return;
  // Bind already holds the Link's mutex here, and Banner() takes adsMutex_ inside it. Code holding
  // adsMutex_ must therefore not wait for the Link's mutex.
  if (std::shared_ptr<BannerView> banner = Banner()) {
    banner->Show();
    isBanner = true;
  }
}

void AdmobController::HandleOnBannerFailedToLoad(const void*, const AdFailedToLoadEventArgs& args) {
  Log::Write("HandleFailedToReceiveBanner event received with message: " + args.message);
}

void AdmobController::HandleOnAdLoaded(const void*, const AdEventArgs&) { Log::Write("HandleAdLoaded event received"); }

// A failure sets no flag, so Update does not retry in a loop; the next OpenFull that finds nothing
// loaded asks again.
void AdmobController::HandleOnAdFailedToLoad(const void*, const AdFailedToLoadEventArgs& args) {
  Log::Write("HandleFailedToReceiveAd event received with message: " + args.message);
}

void AdmobController::HandleOnAdOpened(const void*, const AdEventArgs&) { Log::Write("HandleAdOpened event received"); }

void AdmobController::HandleOnAdClosed(const void*, const AdEventArgs&) {
  Log::Write("HandleAdClosed event received");
  // Calling RequestFull directly would destroy the very ad whose event is being handled, and on
  // the wrong thread.
  fullRequested_ = true;
}

void AdmobController::HandleOnAdLeavingApplication(const void*, const AdEventArgs&) {
  Log::Write("HandleAdLeavingApplication event received");
}

void AdmobController::HandleRewardBasedVideoLoaded(const void*, const AdEventArgs&) {
  Log::Write("HandleRewardBasedVideoLoaded event received");
}

void AdmobController::HandleRewardBasedVideoFailedToLoad(const void*, const AdFailedToLoadEventArgs& args) {
  Log::Write("HandleRewardBasedVideoFailedToLoad event received with message: " + args.message);
}

void AdmobController::HandleRewardBasedVideoOpened(const void*, const AdEventArgs&) {
  Log::Write("HandleRewardBasedVideoOpened event received");
}

void AdmobController::HandleRewardBasedVideoStarted(const void*, const AdEventArgs&) {
  Log::Write("HandleRewardBasedVideoStarted event received");
}

void AdmobController::HandleRewardBasedVideoClosed(const void*, const AdEventArgs&) {
  Log::Write("HandleRewardBasedVideoClosed event received");
  rewardRequested_ = true;
}

void AdmobController::HandleRewardBasedVideoRewarded(const void*, const Reward& args) {
  // Shortest text that reads back as the same double: "10", "0.5", "1e+20".
  Log::Write("HandleRewardBasedVideoRewarded event received for " + ShortestText(args.amount) + " " + args.type);
}

void AdmobController::HandleRewardBasedVideoLeftApplication(const void*, const AdEventArgs&) {
  Log::Write("HandleRewardBasedVideoLeftApplication event received");
}

}  // namespace bt
