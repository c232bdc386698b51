// The UI system: routes pointers to the topmost widget or pointer handler (which keeps the
// pointer until release), gives typing to the focused text input, lays out lists, and draws the
// world labels and then the UI tree over the world.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input_system.h"
#include "engine/ui/focus_ring.h"
#include "platform/input_actions.h"
#include "platform/ui.h"

namespace br {

class Canvas;

/// `text` as it fits on one line `width` pixels wide at letter height `px`: whole when it fits,
/// else its longest start that fits with "…" after it (empty when not even that fits).
std::string FitLine(const std::string& text, float px, bool bold, float width);

/// The look every widget shares: dark rounded surfaces, one accent colour.
struct UiTheme {
  static constexpr Color kAccent{0.20f, 0.80f, 0.74f, 1};
  static constexpr Color kSurface{0.16f, 0.19f, 0.29f, 1};
  static constexpr Color kSurfaceHigh{0.22f, 0.26f, 0.38f, 1};
  static constexpr Color kTrack{0.30f, 0.34f, 0.46f, 1};
  static constexpr Color kText{0.95f, 0.96f, 0.98f, 1};
  static constexpr Color kTextDim{0.62f, 0.66f, 0.76f, 1};
};

class UiSystem : public EngineSystem {
 public:
  UiSystem();
  static UiSystem* Current();

  /// UI rectangles of active objects in drawing order (the last is on top).
  std::vector<UiRect*> DrawList() const;
  /// The topmost rectangle taking presses at a screen point, and its handler (null for a
  /// blocking panel or a disabled widget).
  UiRect* HitTest(Vec2 screen, PointerHandler** handler) const;
  /// The rectangle whose handler a press at a screen point would reach now, or null: nothing
  /// there takes presses, or something has the press first (an advertising card, an open
  /// drop-down, a card drawn over the point).
  UiRect* PressTarget(Vec2 screen) const;

  TextInput* Focused() const { return focused_.Get(); }
  void SetFocus(TextInput* t);
  Dropdown* OpenDropdown() const { return open_.Get(); }
  void SetOpenDropdown(Dropdown* d) { open_ = d; }
  /// The pointer is held by a handler.
  bool IsCaptured(long long pointerId) const { return captures_.count(pointerId) > 0; }
  /// The keyboard and gamepad focus over the open place's controls.
  FocusRing& Focus() { return focus_; }
  /// Something drawn over the whole UI (an advertising card) takes presses and keys while this
  /// says so; the UI then leaves them alone.
  void SetCoveredWhile(std::function<bool()> covered) { covered_ = std::move(covered); }
  /// The top-most open card (a navigable place with controls: a menu panel, the game-over card),
  /// or null. The HUD and the action button are no cards.
  SceneObject* TopCard() const;
  /// The object belongs to a root drawn under the top-most open card.
  bool UnderTopCard(const SceneObject& o) const;

  void AfterFrameEnd(float dt) override;
  void SceneUnloading() override;

 private:
  /// One sample of the input stream: pointers, keys and text reach the widgets.
  void Take(const InputSample& sample);
  void OnPointer(const PointerSample& s);
  void OnKey(const KeySample& k);
  /// The menu keys and pad buttons, through the action layer (see `kMenuActions`).
  void OnMenuAction(const ActionSignal& signal);
  void OnText(const std::string& t);
  void OnWheel(const MouseSample& m);
  void DrawAll(Canvas& c);
  void DrawWorldLabels(Canvas& c);
  void DrawWidgets(Canvas& c, UiRect& r);
  /// What a label with `ellipsis` shows at this size and width, kept while it is drawn.
  const std::string& FittedText(const Label& l, float px, float width);
  void DrawDropdownList(Canvas& c, Dropdown& d);

  struct Capture {
    Ref<Component> owner;  // the handler's component
    PointerHandler* handler = nullptr;
    Vec2 last, press;
    int option = -1;      // a press on an open dropdown's list: the option pressed
    Ref<Component> list;  // that dropdown
  };
  std::map<long long, Capture> captures_;
  Ref<TextInput> focused_;
  Ref<Dropdown> open_;
  FocusRing focus_;
  struct Fitted {
    std::string text, shown;
    float px = 0, width = 0;
    uint64_t drawn = 0;
  };
  // Cut labels of the last drawing: measuring a text again every frame costs more than drawing it.
  std::unordered_map<const Label*, Fitted> fitted_;
  uint64_t draws_ = 0;
  mutable std::vector<UiRect*> drawList_;  // DrawList() as of scene version drawListVersion_
  mutable uint64_t drawListVersion_ = 0;
  std::unique_ptr<ActionSet> menuActions_;
  std::function<bool()> covered_;
};

}  // namespace br
