// The built-in advertising service behind platform/ads.h. It stands in for an ad network: every
// request completes on the main loop, tests can make requests fail with a named error, and in a
// window a shown ad is a short card that the player dismisses (or that times out).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "platform/ads.h"

namespace br {

class AdsService : public EngineSystem {
 public:
  struct Options {
    bool window = false;       ///< a shown ad is a card on screen; headless it completes at once
    double cardSeconds = 3.0;  ///< a card not dismissed goes away by itself after this long
  };
  /// The card of an ad being shown, for the drawing layer.
  struct Card {
    bool visible = false;
    /// Shown but held back until the game's own card closes (see `HoldCard`).
    bool waiting = false;
    std::string adUnitId;
    double secondsLeft = 0;
  };
  /// One request the game made, for tests.
  struct Request {
    std::string kind;  ///< "initialize", "load", "show"
    std::string id;    ///< game identifier or ad unit
    double gameTime = 0;
  };

  explicit AdsService(Options options) : options_(options) {}

  void Initialize(std::string_view gameId, bool testMode, AdsInitListener* listener);
  bool IsInitialized() const { return initialized_ && !initFailed_; }
  bool TestMode() const { return testMode_; }
  void Load(std::string_view adUnitId, AdLoadListener* listener);
  void Show(std::string_view adUnitId, AdShowListener* listener);

  /// From now on initialisation, loading or showing fails with this error and message.
  void FailInit(AdsInitError error, std::string message);
  void FailLoads(AdLoadError error, std::string message);
  void FailShows(AdShowError error, std::string message);
  /// Requests succeed again.
  void ClearFailures();

  const Card& CurrentCard() const { return card_; }
  /// While this says so, a card being shown waits (its time does not run) instead of appearing
  /// over the game's own card; it appears once that card has closed. The window's layer says when.
  void HoldCardWhile(std::function<bool()> held) { held_ = std::move(held); }
  /// The player closed the card: the show completes.
  void DismissCard();
  /// The player pressed the card: a click, then the show completes.
  void ClickCard();
  const std::vector<Request>& Requests() const { return requests_; }

  void AfterFrameEnd(float) override;

 private:
  void FinishShow(AdShowCompletion how, bool clicked);
  void Reveal();

  Options options_;
  bool initialized_ = false, initFailed_ = false, testMode_ = false;
  bool failInit_ = false, failLoad_ = false, failShow_ = false;
  AdsInitError initError_ = AdsInitError::Unknown;
  AdLoadError loadError_ = AdLoadError::Unknown;
  AdShowError showError_ = AdShowError::Unknown;
  std::string initMessage_, loadMessage_, showMessage_;
  Card card_;
  double cardEnds_ = 0;
  std::function<bool()> held_;
  AdShowListener* cardListener_ = nullptr;
  Ref<Component> cardListenerRef_;
  bool cardListenerIsComponent_ = false;
  std::vector<Request> requests_;
};

}  // namespace br
