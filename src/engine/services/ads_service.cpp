/*
 * Answers a game's calls to initialise, load and show ads by posting listener callbacks to the
 * main loop. The Ads functions look up the engine's AdsService, which records the request, picks
 * an outcome from its flags and passes it to Deliver. A show in a window also fills card_, which
 * AfterFrameEnd counts down and ends unless DismissCard or ClickCard does so first. Load and Show
 * succeed only after a successful Initialize, but Show does not ask whether the unit was loaded.
 */
#include "engine/services/ads_service.h"

#include <algorithm>
#include <cctype>

#include "platform/time.h"

namespace br {

const char* ErrorName(AdsInitError e) {
  switch (e) {
    case AdsInitError::Unknown:
      return "Unknown";
    case AdsInitError::ServiceFault:
      return "ServiceFault";
    case AdsInitError::BadRequest:
      return "BadRequest";
    case AdsInitError::Blocked:
      return "Blocked";
  }
  return "Unknown";
}
const char* ErrorName(AdLoadError e) {
  switch (e) {
    case AdLoadError::Unknown:
      return "Unknown";
    case AdLoadError::NotStarted:
      return "NotStarted";
    case AdLoadError::StartFailed:
      return "StartFailed";
    case AdLoadError::ServiceFault:
      return "ServiceFault";
    case AdLoadError::BadRequest:
      return "BadRequest";
    case AdLoadError::NothingToShow:
      return "NothingToShow";
    case AdLoadError::TimedOut:
      return "TimedOut";
  }
  return "Unknown";
}
const char* ErrorName(AdShowError e) {
  switch (e) {
    case AdShowError::Unknown:
      return "Unknown";
    case AdShowError::NotStarted:
      return "NotStarted";
    case AdShowError::NotLoaded:
      return "NotLoaded";
    case AdShowError::PlaybackFailed:
      return "PlaybackFailed";
    case AdShowError::BadRequest:
      return "BadRequest";
    case AdShowError::Offline:
      return "Offline";
    case AdShowError::AlreadyShowing:
      return "AlreadyShowing";
    case AdShowError::ServiceFault:
      return "ServiceFault";
    case AdShowError::TimedOut:
      return "TimedOut";
  }
  return "Unknown";
}

namespace {
// The listener is called later from the main loop, not inside the request. One that is not a
// Component is not watched, so it must outlive the posted call.
template <class L, class F>
void Deliver(L* listener, F call) {
  if (!listener || !Engine::TryCurrent()) return;
  // A component listener is watched through a handle: a manager destroyed with its scene before
  // the call arrives is simply not called.
  Ref<Component> ref;
  // An empty ref alone is ambiguous: the listener was never a component, or it has been destroyed.
  // The flag tells the two apart, so plain listeners are still called.
  bool isComponent = false;
  if (auto* c = dynamic_cast<Component*>(listener)) ref = c, isComponent = true;
  PostToMainLoop([listener, ref, isComponent, call = std::move(call)] {
    if (isComponent && !ref) return;
    call(*listener);
  });
}

bool IsGameId(std::string_view id) {
  return !id.empty() &&
         std::all_of(id.begin(), id.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}
}  // namespace

void AdsService::Initialize(std::string_view gameId, bool testMode, AdsInitListener* listener) {
  requests_.push_back({"initialize", std::string(gameId), Time::Now()});
  testMode_ = testMode;
  // Once started, a repeat call reports success again whatever the identifier, and FailInit no
  // longer has an effect. After a failed start the call falls through and tries afresh.
  if (initialized_ && !initFailed_) {
    Deliver(listener, [](AdsInitListener& l) { l.OnAdsInitComplete(); });
    return;
  }
  // Means attempted, not succeeded: together with initFailed_ it lets Load tell NotStarted from
  // StartFailed.
  initialized_ = true;
  if (failInit_ || !IsGameId(gameId)) {
    initFailed_ = true;
    AdsInitError err = failInit_ ? initError_ : AdsInitError::BadRequest;
    std::string msg = failInit_ ? initMessage_ : "the game identifier must be decimal digits (ads.gameId)";
    Deliver(listener, [err, msg](AdsInitListener& l) { l.OnAdsInitFailed(err, msg); });
    return;
  }
  initFailed_ = false;
  Deliver(listener, [](AdsInitListener& l) { l.OnAdsInitComplete(); });
}

void AdsService::Load(std::string_view adUnitId, AdLoadListener* listener) {
  requests_.push_back({"load", std::string(adUnitId), Time::Now()});
  // The callback runs after this call has returned, when the text behind the view may be gone, so
  // it captures a copy.
  std::string unit(adUnitId);
  AdLoadError err = AdLoadError::Unknown;
  std::string msg;
  if (!initialized_)
    err = AdLoadError::NotStarted, msg = "the advertising service was not initialised";
  else if (initFailed_)
    err = AdLoadError::StartFailed, msg = "the advertising service failed to initialise";
  else if (failLoad_)
    err = loadError_, msg = loadMessage_;
  else if (unit.empty())
    err = AdLoadError::BadRequest, msg = "no ad unit given";
  if (msg.empty()) {
    Deliver(listener, [unit](AdLoadListener& l) { l.OnAdLoaded(unit); });
  } else {
    Deliver(listener, [unit, err, msg](AdLoadListener& l) { l.OnAdLoadFailed(unit, err, msg); });
  }
}

void AdsService::Show(std::string_view adUnitId, AdShowListener* listener) {
  requests_.push_back({"show", std::string(adUnitId), Time::Now()});
  std::string unit(adUnitId);
  AdShowError err = AdShowError::Unknown;
  std::string msg;
  // The first match wins. Unlike in Load, a failed start and a missing one give the same error
  // here. A card still waiting counts as showing, since there is only one card_ to hold an ad.
  if (!initialized_ || initFailed_)
    err = AdShowError::NotStarted, msg = "the advertising service is not ready";
  else if (failShow_)
    err = showError_, msg = showMessage_;
  else if (unit.empty())
    err = AdShowError::BadRequest, msg = "no ad unit given";
  else if (card_.visible || card_.waiting)
    err = AdShowError::AlreadyShowing, msg = "an ad is already showing";
  if (!msg.empty()) {
    Deliver(listener, [unit, err, msg](AdShowListener& l) { l.OnAdShowFailed(unit, err, msg); });
    return;
  }
  Deliver(listener, [unit](AdShowListener& l) { l.OnAdShowStart(unit); });
  if (!options_.window) {
    // Nothing to look at headless: the ad is over as soon as it started.
    Deliver(listener, [unit](AdShowListener& l) { l.OnAdShowComplete(unit, AdShowCompletion::Completed); });
    return;
  }
  card_.adUnitId = unit;
  card_.secondsLeft = options_.cardSeconds;
  card_.waiting = true;
  // With no hold function set the card appears at once; if it is held, AfterFrameEnd asks again
  // each frame.
  if (!held_ || !held_()) Reveal();
  cardListener_ = listener;
  cardListenerRef_ = dynamic_cast<Component*>(listener);
  // Settled now, so that an empty handle later can only mean a destroyed component.
  cardListenerIsComponent_ = cardListenerRef_.Get() != nullptr;
}

void AdsService::Reveal() {
  card_.waiting = false;
  card_.visible = true;
  // Real time: the game may be paused (time scale 0) while the card is up.
  cardEnds_ = Time::Unscaled() + card_.secondsLeft;
}

void AdsService::FinishShow(AdShowCompletion how, bool clicked) {
  // A waiting card is not visible, so it can be neither dismissed nor clicked. A second call for
  // the same card also stops here, which keeps completion to one per show.
  if (!card_.visible) return;
  std::string unit = card_.adUnitId;
  card_ = Card{};
  AdShowListener* l = cardListener_;
  cardListener_ = nullptr;
  // Deliver casts the pointer, which must not happen on a component already destroyed, so the
  // handle is checked first.
  if (!l || (cardListenerIsComponent_ && !cardListenerRef_)) return;
  if (clicked) Deliver(l, [unit](AdShowListener& x) { x.OnAdShowClick(unit); });
  Deliver(l, [unit, how](AdShowListener& x) { x.OnAdShowComplete(unit, how); });
}

void AdsService::DismissCard() {
  // The time left dates from the last frame's end. With 1.2 seconds left the show is Skipped,
  // while 0.04 counts as watched to the end.
  bool early = card_.visible && card_.secondsLeft > 0.05;
  FinishShow(early ? AdShowCompletion::Skipped : AdShowCompletion::Completed, false);
}

void AdsService::ClickCard() {
  FinishShow(AdShowCompletion::Completed, true);
}

void AdsService::AfterFrameEnd(float) {
  if (card_.waiting && (!held_ || !held_())) Reveal();
  if (!card_.visible) return;
  // A 3-second card revealed at unscaled time 10 ends at 13: time 11.5 leaves 1.5, and at 13.2 the
  // clamp gives 0 and the show completes by itself.
  card_.secondsLeft = std::max(0.0, cardEnds_ - Time::Unscaled());
  if (card_.secondsLeft <= 0) FinishShow(AdShowCompletion::Completed, false);
}

void AdsService::FailInit(AdsInitError e, std::string m) {
  failInit_ = true, initError_ = e, initMessage_ = std::move(m);
}
void AdsService::FailLoads(AdLoadError e, std::string m) {
  failLoad_ = true, loadError_ = e, loadMessage_ = std::move(m);
}
void AdsService::FailShows(AdShowError e, std::string m) {
  failShow_ = true, showError_ = e, showMessage_ = std::move(m);
}
void AdsService::ClearFailures() {
  // The stored errors and messages stay but are no longer read. initFailed_ stays too: after a
  // forced failure the game must call Initialize again.
  failInit_ = failLoad_ = failShow_ = false;
}

// ---- The game's calls -----------------------------------------------------------------------------

namespace {
AdsService* Service() {
  Engine* e = Engine::TryCurrent();
  return e ? e->System<AdsService>() : nullptr;
}
}  // namespace

// Without the service the listener hears ServiceFault, but Deliver itself needs an engine: with
// none running, nobody is called.
void Ads::Initialize(std::string_view gameId, bool testMode, AdsInitListener* listener) {
  if (auto* s = Service())
    s->Initialize(gameId, testMode, listener);
  else
    Deliver(listener,
            [](AdsInitListener& l) { l.OnAdsInitFailed(AdsInitError::ServiceFault, "no advertising service"); });
}
bool Ads::IsInitialized() {
  auto* s = Service();
  return s && s->IsInitialized();
}
void Ads::Load(std::string_view adUnitId, AdLoadListener* listener) {
  if (auto* s = Service()) return s->Load(adUnitId, listener);
  std::string unit(adUnitId);
  Deliver(listener,
          [unit](AdLoadListener& l) { l.OnAdLoadFailed(unit, AdLoadError::NotStarted, "no advertising service"); });
}
void Ads::Show(std::string_view adUnitId, AdShowListener* listener) {
  if (auto* s = Service()) return s->Show(adUnitId, listener);
  std::string unit(adUnitId);
  Deliver(listener,
          [unit](AdShowListener& l) { l.OnAdShowFailed(unit, AdShowError::NotStarted, "no advertising service"); });
}

}  // namespace br
