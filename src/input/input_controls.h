// The game's input actions: the "Player" and "UI" maps with their bindings to keyboard, mouse, pen,
// gamepad, joystick, touch screen and tracked controllers, in five control schemes. The set is JSON
// held in this class; the wrapper adds typed access to its maps and actions and callback lists.
//
// The paddle owns one and keeps it enabled while it is active:
//   InputControls controls;                  // a member: parsed when the paddle is created
//   OnActivate: controls.Enable();  OnDeactivate: controls.Disable();
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/input_actions.h"

namespace br {

class InputControls {
 public:
  /// Handlers for the "Player" map; each receives that action's started, performed and canceled.
  class IPlayerActions {
   public:
    virtual ~IPlayerActions() = default;
    virtual void OnMove(const ActionSignal& context) = 0;
    virtual void OnLook(const ActionSignal& context) = 0;
    virtual void OnFire(const ActionSignal& context) = 0;
  };

  /// Handlers for the "UI" map.
  class IUIActions {
   public:
    virtual ~IUIActions() = default;
    virtual void OnNavigate(const ActionSignal& context) = 0;
    virtual void OnSubmit(const ActionSignal& context) = 0;
    virtual void OnCancel(const ActionSignal& context) = 0;
    virtual void OnPoint(const ActionSignal& context) = 0;
    virtual void OnClick(const ActionSignal& context) = 0;
    virtual void OnScrollWheel(const ActionSignal& context) = 0;
    virtual void OnMiddleClick(const ActionSignal& context) = 0;
    virtual void OnRightClick(const ActionSignal& context) = 0;
    virtual void OnTrackedDevicePosition(const ActionSignal& context) = 0;
    virtual void OnTrackedDeviceOrientation(const ActionSignal& context) = 0;
  };

  /// A view of the "Player" map: only a reference to the wrapper.
  class PlayerActions {
   public:
    explicit PlayerActions(InputControls& wrapper) : m_Wrapper(&wrapper) {}
    Action& Move() const;
    Action& Look() const;
    Action& Fire() const;
    /// The map itself.
    ActionMap& Get() const;
    void Enable() const { Get().Enable(); }
    void Disable() const { Get().Disable(); }
    bool enabled() const { return Get().Enabled(); }
    operator ActionMap&() const { return Get(); }
    /// Subscribes the instance's handlers to every action of the map; a null or already added
    /// instance is ignored.
    void AddCallbacks(IPlayerActions* instance) const;
    /// Takes out an instance that was added, with all its handlers; others are ignored.
    void RemoveCallbacks(IPlayerActions* instance) const;
    /// Replaces every registered instance by this one (none for null).
    void SetCallbacks(IPlayerActions* instance) const;

   private:
    void UnregisterCallbacks(IPlayerActions* instance) const;
    InputControls* m_Wrapper;
  };

  /// A view of the "UI" map: only a reference to the wrapper.
  class UIActions {
   public:
    explicit UIActions(InputControls& wrapper) : m_Wrapper(&wrapper) {}
    Action& Navigate() const;
    Action& Submit() const;
    Action& Cancel() const;
    Action& Point() const;
    Action& Click() const;
    Action& ScrollWheel() const;
    Action& MiddleClick() const;
    Action& RightClick() const;
    Action& TrackedDevicePosition() const;
    Action& TrackedDeviceOrientation() const;
    ActionMap& Get() const;
    void Enable() const { Get().Enable(); }
    void Disable() const { Get().Disable(); }
    bool enabled() const { return Get().Enabled(); }
    operator ActionMap&() const { return Get(); }
    void AddCallbacks(IUIActions* instance) const;
    void RemoveCallbacks(IUIActions* instance) const;
    void SetCallbacks(IUIActions* instance) const;

   private:
    void UnregisterCallbacks(IUIActions* instance) const;
    InputControls* m_Wrapper;
  };

  /// Parses the embedded set and finds every map and action; a missing one throws `ActionSetError`
  /// naming it.
  InputControls();
  /// The same from another text in the same format (a modified copy of `EmbeddedAsset`, for tests).
  explicit InputControls(std::string_view assetJson);
  ~InputControls();
  InputControls(const InputControls&) = delete;
  InputControls& operator=(const InputControls&) = delete;

  /// The JSON text of the game's action set.
  static std::string_view EmbeddedAsset();

  /// The parsed set; throws `std::logic_error` after `Dispose`.
  ActionSet& asset() const;
  /// Destroys the set; the wrapper is unusable afterwards.
  void Dispose();

  // Pass-through to the set.
  const std::optional<ActionBinding>& bindingMask() const { return asset().BindingMask(); }
  void SetBindingMask(std::optional<ActionBinding> mask) { asset().SetBindingMask(std::move(mask)); }
  const std::optional<std::vector<InputDeviceInfo>>& devices() const { return asset().Devices(); }
  void SetDevices(std::optional<std::vector<InputDeviceInfo>> devices) { asset().SetDevices(std::move(devices)); }
  const std::vector<ControlScheme>& controlSchemes() const { return asset().ControlSchemes(); }
  bool Contains(const Action* action) const { return asset().Contains(action); }
  /// Every action of both maps, in order.
  std::vector<Action*> Actions() const { return asset().AllActions(); }
  /// Enables or disables both maps.
  void Enable() { asset().Enable(); }
  void Disable() { asset().Disable(); }
  std::vector<ActionBinding> bindings() const { return asset().Bindings(); }
  Action* FindAction(std::string_view actionNameOrId, bool throwIfNotFound = false) const {
    return asset().FindAction(actionNameOrId, throwIfNotFound);
  }
  int FindBinding(const ActionBinding& bindingMask, Action*& action) const {
    return asset().FindBinding(bindingMask, action);
  }

  PlayerActions Player() { return PlayerActions(*this); }
  UIActions UI() { return UIActions(*this); }

  /// The control schemes, each looked up by name once and then read by its cached index.
  const ControlScheme& KeyboardMouseScheme() { return Scheme(m_KeyboardMouseSchemeIndex, "Keyboard&Mouse"); }
  const ControlScheme& GamepadScheme() { return Scheme(m_GamepadSchemeIndex, "Gamepad"); }
  const ControlScheme& TouchScheme() { return Scheme(m_TouchSchemeIndex, "Touch"); }
  const ControlScheme& JoystickScheme() { return Scheme(m_JoystickSchemeIndex, "Joystick"); }
  const ControlScheme& XRScheme() { return Scheme(m_XRSchemeIndex, "XR"); }

 private:
  const ControlScheme& Scheme(int& index, std::string_view name);

  std::unique_ptr<ActionSet> asset_;
  // "Player"
  ActionMap* m_Player = nullptr;
  std::vector<IPlayerActions*> m_PlayerActionsCallbackInterfaces;
  Action* m_Player_Move = nullptr;
  Action* m_Player_Look = nullptr;
  Action* m_Player_Fire = nullptr;
  // "UI"
  ActionMap* m_UI = nullptr;
  std::vector<IUIActions*> m_UIActionsCallbackInterfaces;
  Action* m_UI_Navigate = nullptr;
  Action* m_UI_Submit = nullptr;
  Action* m_UI_Cancel = nullptr;
  Action* m_UI_Point = nullptr;
  Action* m_UI_Click = nullptr;
  Action* m_UI_ScrollWheel = nullptr;
  Action* m_UI_MiddleClick = nullptr;
  Action* m_UI_RightClick = nullptr;
  Action* m_UI_TrackedDevicePosition = nullptr;
  Action* m_UI_TrackedDeviceOrientation = nullptr;
  // Control schemes, -1 until first asked for.
  int m_KeyboardMouseSchemeIndex = -1;
  int m_GamepadSchemeIndex = -1;
  int m_TouchSchemeIndex = -1;
  int m_JoystickSchemeIndex = -1;
  int m_XRSchemeIndex = -1;
};

}  // namespace br
