// Which engine systems a run gets, in the order the frame calls them.
#include "app/ad_card.h"
#include "app/autoplay.h"
#include "app/runner.h"
#include "app/window_prefs.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/input/actions/action_input.h"
#include "engine/input/input_system.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_system.h"
#include "engine/services/ads_service.h"
#include "engine/services/data_files.h"
#include "engine/services/http_service.h"
#include "engine/services/preferences.h"
#include "engine/ui/ui_system.h"
#include "platform/config.h"
#include "platform/log.h"

namespace br {

bool AdCardsWanted() {
  std::string v = ConfigValue("ads.showCard", "false");
  if (v == "true" || v == "1") return true;
  if (v != "false" && v != "0")
    Log("configuration: ads.showCard must be true or false, not \"" + v + "\"; no advertising card is shown");
  return false;
}

void InstallSystems(Engine& engine, const RunSettings& settings) {
  engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
  DeclareWindowPrefs();
  auto& prefs = engine.AddSystem(std::make_unique<PrefsSystem>(settings.dataDir));
  engine.AddSystem(std::make_unique<DataDirSystem>(settings.dataDir));
  // Neither a window's first picture nor a headless run's scene waits for the sound bank's
  // samples; a headless run's mix is exact and repeatable, so its first mix does.
  AudioSystem::Options audio;
  audio.bankPath = engine.AssetPath("audio/soundbank.json");
  audio.device = !settings.cli.headless;
  audio.wavPath = settings.cli.audioOut;
  audio.samples = settings.cli.headless ? AudioSystem::Options::Samples::BeforeFirstMix
                                        : AudioSystem::Options::Samples::WhenReady;
  engine.AddSystem(std::make_unique<AudioSystem>(std::move(audio)));
  // Input first: the one reader of the devices. Then drawing (window or off-screen surface), which
  // follows the stream for window sizes and hands the input system its view.
  InputSystem& input = engine.AddSystem(std::make_unique<InputSystem>());
  // A desktop window shows no advertising card unless the configuration asks for one: the calls and
  // their callbacks happen either way.
  // The HTTP client's owner: nothing starts until a request is made, and it is stopped at quit.
  engine.AddSystem(std::make_unique<HttpService>());
  auto& ads = engine.AddSystem(
      std::make_unique<AdsService>(AdsService::Options{settings.adCards, 3.0}));
  RenderSystem::Options ro;
  ro.headless = settings.cli.headless;
  ro.screenshot = settings.cli.screenshot;
  if (ro.headless) {
    ro.width = settings.outputW > 0 ? settings.outputW : 1080;
    ro.height = settings.outputH > 0 ? settings.outputH : 1920;
  } else if (settings.windowW > 0) {
    // A replay's window is the recorded one: screen points mean what they meant.
    ro.width = settings.windowW;
    ro.height = settings.windowH;
  } else {
    // The window comes back as the player left it, once the first picture is ready to show.
    ApplyWindowPrefs(prefs.Store(), ro);
    ro.windowAtFirstPicture = true;
  }
  auto& render = engine.AddSystem(std::make_unique<RenderSystem>(ro));
  render.FollowInput(input);
  if (!ro.headless) engine.AddSystem(std::make_unique<WindowPrefsSystem>(prefs.Store(), render));
  engine.AddSystem(std::make_unique<UiSystem>());
  // An ad shown in a window is a card over everything else (headless it completes at once).
  if (!settings.cli.headless || settings.adCards) ShowAdCardsIn(ads, render, input);

  // The action layer subscribes to the same stream as the widgets.
  engine.AddSystem(std::make_unique<ActionInputSystem>(input));

  // The built-in player goes last: it reads the finished frame and queues the next frame's input.
  if (settings.cli.autoplay) engine.AddSystem(std::make_unique<AutoplaySystem>(settings.cli.seed.value_or(1)));
}

}  // namespace br
