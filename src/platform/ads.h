// The advertising service: initialise with the game identifier, then load and show ad units.
// Every listener call arrives later on the main loop, never inside the request. A listener that is
// a component is skipped once its object is destroyed; any other listener must outlive its calls.
//
// Thread safety: main loop only; the listeners are called there too.
#pragma once

#include <string>
#include <string_view>

namespace br {

/// Why initialisation failed.
enum class AdsInitError { Unknown, ServiceFault, BadRequest, Blocked };
/// Why an ad unit did not load.
enum class AdLoadError { Unknown, NotStarted, StartFailed, ServiceFault, BadRequest, NothingToShow, TimedOut };
/// Why an ad unit could not be shown.
enum class AdShowError {
  Unknown,
  NotStarted,
  NotLoaded,
  PlaybackFailed,
  BadRequest,
  Offline,
  AlreadyShowing,
  ServiceFault,
  TimedOut
};
/// How a shown ad ended.
enum class AdShowCompletion { Skipped, Completed, Unknown };

/// The error's name as logged ("NothingToShow", "NotLoaded", …).
const char* ErrorName(AdsInitError e);
const char* ErrorName(AdLoadError e);
const char* ErrorName(AdShowError e);

/// Told how initialisation ended.
class AdsInitListener {
 public:
  virtual ~AdsInitListener() = default;
  /// The service is ready.
  virtual void OnAdsInitComplete() {}
  /// The service could not start; loads and shows will fail.
  virtual void OnAdsInitFailed(AdsInitError error, std::string_view message) { (void)error, (void)message; }
};

/// Told how a load request ended.
class AdLoadListener {
 public:
  virtual ~AdLoadListener() = default;
  /// The unit is ready to show.
  virtual void OnAdLoaded(std::string_view adUnitId) { (void)adUnitId; }
  /// The unit could not be loaded.
  virtual void OnAdLoadFailed(std::string_view adUnitId, AdLoadError error, std::string_view message) {
    (void)adUnitId, (void)error, (void)message;
  }
};

/// Told how a show request goes.
class AdShowListener {
 public:
  virtual ~AdShowListener() = default;
  /// The ad is on screen.
  virtual void OnAdShowStart(std::string_view adUnitId) { (void)adUnitId; }
  /// The player pressed the ad.
  virtual void OnAdShowClick(std::string_view adUnitId) { (void)adUnitId; }
  /// The ad went away.
  virtual void OnAdShowComplete(std::string_view adUnitId, AdShowCompletion how) { (void)adUnitId, (void)how; }
  /// The ad could not be shown.
  virtual void OnAdShowFailed(std::string_view adUnitId, AdShowError error, std::string_view message) {
    (void)adUnitId, (void)error, (void)message;
  }
};

/// Requests to the advertising service.
class Ads {
 public:
  /// Starts the service for `gameId` (from configuration, "ads.gameId"); `testMode` asks for
  /// test ads. A second call while started only reports completion again.
  static void Initialize(std::string_view gameId, bool testMode, AdsInitListener* listener);
  /// True once initialisation has been asked for and has not failed.
  static bool IsInitialized();
  /// Loads an ad unit ahead of showing it.
  static void Load(std::string_view adUnitId, AdLoadListener* listener);
  /// Shows an ad unit (loading it first when needed); the game goes on while it shows.
  static void Show(std::string_view adUnitId, AdShowListener* listener);
};

}  // namespace br
