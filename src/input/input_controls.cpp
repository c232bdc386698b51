/*
 * Holds a set of input actions as JSON text and turns it, or another text in the same format, into
 * an object whose maps and actions are reached through typed accessors. The constructor parses the
 * text once and keeps raw pointers into the parsed set; the two view classes hold just a pointer
 * back to the wrapper and read those pointers at each call. Handlers travel the other way: a view
 * records an instance in the wrapper's list and hooks its methods to the events of the map's
 * actions. Dispose ends all of this by destroying the set and nulling the pointers, after which
 * the accessors throw.
 */
#include "input/input_controls.h"

#include <stdexcept>

namespace br {

namespace {

// Identifiers are fixed so that saved rebindings and logs keep pointing at the same entries.
constexpr std::string_view kAsset = R"json({
  "name": "InputControls",
  "maps": [
    {
      "name": "Player", "id": "aa17f04c-81f9-4715-8ca0-1e94aaecf795",
      "actions": [
        {"name": "Move", "id": "c9cfd599-bb46-4619-8e6b-710a1182c27f", "kind": "Value", "control": "Vector2", "initialStateCheck": true},
        {"name": "Look", "id": "2ad0b9a7-1e1c-4471-99f7-e6201a6f133c", "kind": "Value", "control": "Vector2", "initialStateCheck": true},
        {"name": "Fire", "id": "461ea118-a696-417b-8d92-3378f941e969", "kind": "Button", "control": "Button"}
      ],
      "bindings": [
        {"id": "f8b40753-b537-4f4b-870d-a4af8361be0b", "action": "Move", "path": "<Gamepad>/leftStick", "groups": ";Gamepad"},
        {"id": "4cbe4280-a569-49f9-8ba4-8bf0573c9d58", "action": "Move", "name": "WASD", "composite": "Dpad", "interactions": "Hold"},
        {"id": "d87d0bb0-1378-4214-8a13-b2a28205a539", "action": "Move", "part": "up", "path": "<Keyboard>/w", "groups": ";Keyboard&Mouse"},
        {"id": "84e809d9-ed91-4de7-b252-bc7a7dfde3b3", "action": "Move", "part": "up", "path": "<Keyboard>/upArrow", "groups": ";Keyboard&Mouse"},
        {"id": "081e694a-88a4-42de-83fd-2ea6dd14690d", "action": "Move", "part": "down", "path": "<Keyboard>/s", "groups": ";Keyboard&Mouse"},
        {"id": "c0617451-57be-4410-8a54-2d27a215c0fe", "action": "Move", "part": "down", "path": "<Keyboard>/downArrow", "groups": ";Keyboard&Mouse"},
        {"id": "2d82b3eb-bba3-4345-b6dd-ff451309bff7", "action": "Move", "part": "left", "path": "<Keyboard>/a", "groups": ";Keyboard&Mouse"},
        {"id": "4ed87306-6c42-4d6c-aee0-0e0f409cf15f", "action": "Move", "part": "left", "path": "<Keyboard>/leftArrow", "groups": ";Keyboard&Mouse"},
        {"id": "059a126a-83f5-4f6e-b591-130ffc4503c1", "action": "Move", "part": "right", "path": "<Keyboard>/d", "groups": ";Keyboard&Mouse"},
        {"id": "bee2ee8d-a512-47e4-bc8d-fe9d18cd8204", "action": "Move", "part": "right", "path": "<Keyboard>/rightArrow", "groups": ";Keyboard&Mouse"},
        {"id": "a03ab08e-137c-42cd-be05-3827df29b22d", "action": "Look", "path": "<Gamepad>/rightStick", "groups": ";Gamepad"},
        {"id": "757f9d4b-07f3-4b69-80b3-edbd77efa526", "action": "Look", "path": "<Pointer>/delta", "groups": ";Keyboard&Mouse;Touch"},
        {"id": "5be95f39-9369-4e53-b665-f28af861a72e", "action": "Fire", "path": "<Gamepad>/rightTrigger", "groups": ";Gamepad"},
        {"id": "4b94da8a-cca1-4964-ab89-000fa5585647", "action": "Fire", "path": "<Mouse>/leftButton", "groups": ";Keyboard&Mouse"},
        {"id": "1ab1e75b-4143-4fe2-a075-d172bf48ea46", "action": "Fire", "path": "<Touchscreen>/primaryTouch/tap", "groups": ";Touch"}
      ]
    },
    {
      "name": "UI", "id": "e2b1664b-057f-404e-8fef-aa74bcadd846",
      "actions": [
        {"name": "Navigate", "id": "4d7d0849-bbef-4f2f-b6b0-d31a976be267", "kind": "Value", "control": "Vector2", "initialStateCheck": true},
        {"name": "Submit", "id": "c3b01152-8693-49bf-9f69-7148164e39a4", "kind": "Button", "control": "Button"},
        {"name": "Cancel", "id": "927524cf-f21d-4454-9e8d-81b492b39d3f", "kind": "Button", "control": "Button"},
        {"name": "Point", "id": "70f64675-afa6-400a-a068-8dc99b60f6e9", "kind": "PassThrough", "control": "Vector2"},
        {"name": "Click", "id": "8eebad88-cbd9-438a-b985-1d7f658cff60", "kind": "PassThrough", "control": "Button"},
        {"name": "ScrollWheel", "id": "634db982-c6e3-4a59-a367-01913c42ff6a", "kind": "PassThrough", "control": "Vector2"},
        {"name": "MiddleClick", "id": "4064bd98-4871-4bff-abd9-f50667869067", "kind": "PassThrough", "control": "Any"},
        {"name": "RightClick", "id": "a4c6f8fd-7b94-44f2-8b07-0a469cb9ba33", "kind": "PassThrough", "control": "Any"},
        {"name": "TrackedDevicePosition", "id": "533398dd-6e31-4a76-90f5-c5522a5569df", "kind": "PassThrough", "control": "Vector3"},
        {"name": "TrackedDeviceOrientation", "id": "ac655bd2-02b7-4697-ba43-b3c78dab80ff", "kind": "PassThrough", "control": "Rotation"}
      ],
      "bindings": [
        {"id": "3bac3577-dd3e-4881-ae8d-a12f40a50d80", "action": "Navigate", "name": "Gamepad", "composite": "2DVector"},
        {"id": "b6f39f45-2749-4eec-b1eb-fceb0d4fd355", "action": "Navigate", "part": "up", "path": "<Gamepad>/leftStick/up", "groups": ";Gamepad"},
        {"id": "b8e3d7e9-0884-42be-b100-fbe4105b793a", "action": "Navigate", "part": "up", "path": "<Gamepad>/rightStick/up", "groups": ";Gamepad"},
        {"id": "2b4e3563-7ef0-4ca9-a725-d2609243f4c2", "action": "Navigate", "part": "down", "path": "<Gamepad>/leftStick/down", "groups": ";Gamepad"},
        {"id": "2a0b67d3-3fec-4a0e-a249-064bfbba177d", "action": "Navigate", "part": "down", "path": "<Gamepad>/rightStick/down", "groups": ";Gamepad"},
        {"id": "f9c06e7d-b371-476d-abac-fe5b829fb2d6", "action": "Navigate", "part": "left", "path": "<Gamepad>/leftStick/left", "groups": ";Gamepad"},
        {"id": "65877264-5316-4a99-9385-0cfadc6d56d0", "action": "Navigate", "part": "left", "path": "<Gamepad>/rightStick/left", "groups": ";Gamepad"},
        {"id": "6ddb073c-8493-4404-b16d-a1ef01a206e7", "action": "Navigate", "part": "right", "path": "<Gamepad>/leftStick/right", "groups": ";Gamepad"},
        {"id": "8cb49eba-efac-471c-bfe6-d858f0f0c76b", "action": "Navigate", "part": "right", "path": "<Gamepad>/rightStick/right", "groups": ";Gamepad"},
        {"id": "99c21014-10d4-4480-b099-310f289f9762", "action": "Navigate", "path": "<Gamepad>/dpad", "groups": ";Gamepad"},
        {"id": "68327820-2946-41dd-aae1-b4b17fe925f1", "action": "Navigate", "name": "Joystick", "composite": "2DVector"},
        {"id": "23681ebb-d8ca-4a1b-81c2-8e82e5770ebe", "action": "Navigate", "part": "up", "path": "<Joystick>/stick/up", "groups": "Joystick"},
        {"id": "8f2ebdd3-0362-49c4-ba5f-cdf084d6132a", "action": "Navigate", "part": "down", "path": "<Joystick>/stick/down", "groups": "Joystick"},
        {"id": "81f9fca7-bc69-41ec-b35a-d8c7a0b982ec", "action": "Navigate", "part": "left", "path": "<Joystick>/stick/left", "groups": "Joystick"},
        {"id": "986dab53-1fd9-4e8f-af78-b4eabec1f8ef", "action": "Navigate", "part": "right", "path": "<Joystick>/stick/right", "groups": "Joystick"},
        {"id": "b156fd84-4332-4bd6-a08c-57d1ac13c4be", "action": "Navigate", "name": "Keyboard", "composite": "2DVector"},
        {"id": "2b6de4d5-8a32-422b-acbb-d5204da72f7b", "action": "Navigate", "part": "up", "path": "<Keyboard>/w", "groups": "Keyboard&Mouse"},
        {"id": "fe213ce0-0840-4355-8087-41c1a34d0c39", "action": "Navigate", "part": "up", "path": "<Keyboard>/upArrow", "groups": "Keyboard&Mouse"},
        {"id": "d98c6110-e814-4077-8ed9-d39dc6f52bc8", "action": "Navigate", "part": "down", "path": "<Keyboard>/s", "groups": "Keyboard&Mouse"},
        {"id": "ec67a03e-dd50-45dd-be32-da3273e4a6f9", "action": "Navigate", "part": "down", "path": "<Keyboard>/downArrow", "groups": "Keyboard&Mouse"},
        {"id": "23e14397-b7fc-4b87-91e1-de3e52ea8904", "action": "Navigate", "part": "left", "path": "<Keyboard>/a", "groups": "Keyboard&Mouse"},
        {"id": "c06ba7f5-47ac-418f-9fea-cc0cb5ecf080", "action": "Navigate", "part": "left", "path": "<Keyboard>/leftArrow", "groups": "Keyboard&Mouse"},
        {"id": "423447bc-e932-4a32-b866-63151537b0c7", "action": "Navigate", "part": "right", "path": "<Keyboard>/d", "groups": "Keyboard&Mouse"},
        {"id": "a9c67b50-07b5-435c-8bc9-a54d0649568e", "action": "Navigate", "part": "right", "path": "<Keyboard>/rightArrow", "groups": "Keyboard&Mouse"},
        {"id": "d74c9382-34e2-49b5-9293-87a63d3ce9f4", "action": "Submit", "path": "*/{Submit}"},
        {"id": "e2c12eda-c5cd-459a-8bcc-c4d2feb65b81", "action": "Cancel", "path": "*/{Cancel}"},
        {"id": "0821f3f0-5824-4a57-a0a6-fea975268543", "action": "Point", "path": "<Mouse>/position", "groups": "Keyboard&Mouse"},
        {"id": "ac0ed22e-68e6-4885-b582-a8fcfa0a41c2", "action": "Point", "path": "<Pen>/position", "groups": "Keyboard&Mouse"},
        {"id": "5f8ebde5-f950-4423-816b-86cea53f54f4", "action": "Point", "path": "<Touchscreen>/touch*/position", "groups": "Touch"},
        {"id": "19689011-8dd1-4c70-95fa-2f596454d6e0", "action": "Click", "path": "<Mouse>/leftButton", "groups": ";Keyboard&Mouse"},
        {"id": "21ec004c-bc1a-49c0-8c80-6b749d95ff54", "action": "Click", "path": "<Pen>/tip", "groups": ";Keyboard&Mouse"},
        {"id": "28a001bd-2c96-4b52-b2b4-97b13a1d4351", "action": "Click", "path": "<Touchscreen>/touch*/press", "groups": "Touch"},
        {"id": "5546df18-327d-4a27-a591-2195f5d191ab", "action": "Click", "path": "<XRController>/trigger", "groups": "XR"},
        {"id": "b09330f2-5520-4ab0-975b-cee69ad5d21b", "action": "ScrollWheel", "path": "<Mouse>/scroll", "groups": ";Keyboard&Mouse"},
        {"id": "2663afc1-6011-4dcc-8463-c2927614cead", "action": "MiddleClick", "path": "<Mouse>/middleButton", "groups": ";Keyboard&Mouse"},
        {"id": "8c7236a2-5a7c-4b08-af22-78e1a21501b9", "action": "RightClick", "path": "<Mouse>/rightButton", "groups": ";Keyboard&Mouse"},
        {"id": "b7f2e435-f720-47b1-824e-17fd28f4ee59", "action": "TrackedDevicePosition", "path": "<XRController>/devicePosition", "groups": "XR"},
        {"id": "fac5c296-187e-4c83-b503-0c5e236a86cb", "action": "TrackedDeviceOrientation", "path": "<XRController>/deviceRotation", "groups": "XR"}
      ]
    }
  ],
  "controlSchemes": [
    {"name": "Keyboard&Mouse", "bindingGroup": "Keyboard&Mouse", "devices": [{"path": "<Keyboard>", "optional": false, "alternative": false}, {"path": "<Mouse>", "optional": false, "alternative": false}]},
    {"name": "Gamepad", "bindingGroup": "Gamepad", "devices": [{"path": "<Gamepad>", "optional": false, "alternative": false}]},
    {"name": "Touch", "bindingGroup": "Touch", "devices": [{"path": "<Touchscreen>", "optional": false, "alternative": false}]},
    {"name": "Joystick", "bindingGroup": "Joystick", "devices": [{"path": "<Joystick>", "optional": false, "alternative": false}]},
    {"name": "XR", "bindingGroup": "XR", "devices": [{"path": "<XRController>", "optional": false, "alternative": false}]}
  ]
})json";

// The constructor leaves no looked-up pointer null, so a null here means that Dispose has run. The
// accessors pass their pointer through this check, which turns late use into an exception instead
// of a null dereference.
template <class T>
T& Need(T* p) {
  if (!p) throw std::logic_error("InputControls used after Dispose");
  return *p;
}

}  // namespace

// The view refers to a string literal, which lives as long as the program, so the result stays
// valid without any InputControls object and after Dispose.
std::string_view InputControls::EmbeddedAsset() {
  return kAsset;
}

// Delegates to the constructor below, so the embedded text goes through the same parsing and
// lookups as a text handed in by a caller.
InputControls::InputControls() : InputControls(kAsset) {}

// The text is needed under these names: renaming a map or action in the JSON without changing the
// matching lookup makes construction throw. If a lookup throws, no object comes into being and the
// set already parsed is freed by its unique_ptr.
InputControls::InputControls(std::string_view assetJson) {
  asset_ = ActionSet::FromJson(assetJson);
  // The map must be found before its actions, because they are looked up through it. Passing true
  // asks for an exception instead of a null result, and this is what lets the rest of the class
  // treat null as disposed.
  m_Player = asset_->FindMap("Player", true);
  m_Player_Move = m_Player->FindAction("Move", true);
  m_Player_Look = m_Player->FindAction("Look", true);
  m_Player_Fire = m_Player->FindAction("Fire", true);
  // Searching inside this map keeps the two sets of names apart: an action called the same in both
  // maps would still resolve to the right one. A new action needs a lookup here, a field, an
  // accessor, a line in Dispose and a line in both AddCallbacks and UnregisterCallbacks.
  m_UI = asset_->FindMap("UI", true);
  m_UI_Navigate = m_UI->FindAction("Navigate", true);
  m_UI_Submit = m_UI->FindAction("Submit", true);
  m_UI_Cancel = m_UI->FindAction("Cancel", true);
  m_UI_Point = m_UI->FindAction("Point", true);
  m_UI_Click = m_UI->FindAction("Click", true);
  m_UI_ScrollWheel = m_UI->FindAction("ScrollWheel", true);
  m_UI_MiddleClick = m_UI->FindAction("MiddleClick", true);
  m_UI_RightClick = m_UI->FindAction("RightClick", true);
  m_UI_TrackedDevicePosition = m_UI->FindAction("TrackedDevicePosition", true);
  m_UI_TrackedDeviceOrientation = m_UI->FindAction("TrackedDeviceOrientation", true);
}

// Does not go through Dispose: the unique_ptr frees the set by itself. The registered handler
// instances are not owned and are left alone.
InputControls::~InputControls() = default;

// The unique_ptr does not pass its constness on, so even a const wrapper hands out a modifiable
// set. The pass-through methods in the class go through here, which gives them the same exception
// after Dispose.
ActionSet& InputControls::asset() const {
  return Need(asset_.get());
}

// A second call finds everything empty already and changes nothing. References taken earlier from
// an accessor or a scheme getter are beyond its reach and must not be used afterwards.
void InputControls::Dispose() {
  asset_.reset();
  // From the reset above until these assignments are done, the raw pointers refer to destroyed
  // objects. Each one has to be nulled, since a field left out would get past the check in Need
  // and be dereferenced.
  m_Player = m_UI = nullptr;
  m_Player_Move = m_Player_Look = m_Player_Fire = nullptr;
  m_UI_Navigate = m_UI_Submit = m_UI_Cancel = m_UI_Point = m_UI_Click = nullptr;
  m_UI_ScrollWheel = m_UI_MiddleClick = m_UI_RightClick = nullptr;
  m_UI_TrackedDevicePosition = m_UI_TrackedDeviceOrientation = nullptr;
  // No unsubscribing is needed, because the events were members of the actions that went with the
  // set. Emptying the lists also lets a later RemoveCallbacks return early instead of reaching an
  // accessor that throws.
  m_PlayerActionsCallbackInterfaces.clear();
  m_UIActionsCallbackInterfaces.clear();
}

// The index is one of the wrapper's cache fields, passed by reference so that the result of the
// search is kept. If a first call finds the scheme at 2, the field changes from -1 to 2 and the
// next call skips the search and reads entry 2. This relies on the schemes keeping their places in
// the list.
const ControlScheme& InputControls::Scheme(int& index, std::string_view name) {
  if (index == -1) index = asset().FindControlSchemeIndex(name);
  // Any negative result counts as not found. It is stored as exactly -1 because that is the one
  // value that makes the next call search again.
  if (index < 0) {
    index = -1;  // not there now; a later set may have it
    throw ActionSetError("no control scheme \"" + std::string(name) + "\" in action set \"" + asset().Name() + "\"");
  }
  // The set is fetched again even when the index is cached, so a getter called after Dispose
  // throws rather than reading a list that is gone. The returned reference points into the set and
  // is valid no longer than it.
  return asset().ControlSchemes().at(index);
}

// ---- "Player" ----------------------------------------------------------------------------------

Action& InputControls::PlayerActions::Move() const {
  return Need(m_Wrapper->m_Player_Move);
}
Action& InputControls::PlayerActions::Look() const {
  return Need(m_Wrapper->m_Player_Look);
}
// In the embedded set the left mouse button is bound both to this action and to Click of the UI
// map.
Action& InputControls::PlayerActions::Fire() const {
  return Need(m_Wrapper->m_Player_Fire);
}
// Enable, Disable, enabled and the conversion to ActionMap all use this, so they too throw after
// Dispose.
ActionMap& InputControls::PlayerActions::Get() const {
  return Need(m_Wrapper->m_Player);
}

namespace {

// One handler is hooked to all three phases, so OnFire, for instance, is entered for started,
// performed and canceled signals alike. The member pointer may name a virtual method of the
// interface; a call through it reaches the override in the instance's own class.
template <class I>
void Subscribe(Action& action, I* instance, void (I::*handler)(const ActionSignal&)) {
  action.onStarted.Subscribe(instance, handler);
  action.onPerformed.Subscribe(instance, handler);
  action.onCanceled.Subscribe(instance, handler);
}

// Has to mirror Subscribe phase by phase: an event missing here would keep its link to an instance
// that has been taken out.
template <class I>
void Unsubscribe(Action& action, I* instance, void (I::*handler)(const ActionSignal&)) {
  action.onStarted.Unsubscribe(instance, handler);
  action.onPerformed.Unsubscribe(instance, handler);
  action.onCanceled.Unsubscribe(instance, handler);
}

// Compares addresses, so two separate objects of the same class count as different instances.
// Callers rule out null before asking.
template <class I>
bool Listed(const std::vector<I*>& list, I* instance) {
  for (I* i : list)
    if (i == instance) return true;
  return false;
}

}  // namespace

// The instance is stored as a raw pointer and not owned, so it has to be removed before it is
// destroyed. This is the one place that adds to the list, and it checks first, so an instance is
// never in it twice.
void InputControls::PlayerActions::AddCallbacks(IPlayerActions* instance) const {
  // The method can be const and still change the list, because the list belongs to the wrapper and
  // the view holds a non-const pointer to it.
  auto& list = m_Wrapper->m_PlayerActionsCallbackInterfaces;
  // Without the check for a listed instance, a second call would subscribe the same handlers
  // again: three actions with three phases each, so nine more subscriptions.
  if (!instance || Listed(list, instance)) return;
  list.push_back(instance);
  Subscribe(Move(), instance, &IPlayerActions::OnMove);
  Subscribe(Look(), instance, &IPlayerActions::OnLook);
  Subscribe(Fire(), instance, &IPlayerActions::OnFire);
}

// Undoes the subscriptions but leaves the list to the caller. It has no null check because both
// callers pass instances taken from or found in the list, where null is never stored. Its lines
// must match those of AddCallbacks, or a removed instance would go on receiving signals.
void InputControls::PlayerActions::UnregisterCallbacks(IPlayerActions* instance) const {
  Unsubscribe(Move(), instance, &IPlayerActions::OnMove);
  Unsubscribe(Look(), instance, &IPlayerActions::OnLook);
  Unsubscribe(Fire(), instance, &IPlayerActions::OnFire);
}

// The list decides whether there is anything to undo, so an unknown instance, or a call after
// Dispose, ends at the early return without touching an action.
void InputControls::PlayerActions::RemoveCallbacks(IPlayerActions* instance) const {
  auto& list = m_Wrapper->m_PlayerActionsCallbackInterfaces;
  if (!instance || !Listed(list, instance)) return;
  std::erase(list, instance);
  UnregisterCallbacks(instance);
}

void InputControls::PlayerActions::SetCallbacks(IPlayerActions* instance) const {
  auto& list = m_Wrapper->m_PlayerActionsCallbackInterfaces;
  // Calls UnregisterCallbacks rather than RemoveCallbacks, which would erase from the list while
  // this loop is walking through it.
  for (IPlayerActions* i : list) UnregisterCallbacks(i);
  // Must come before AddCallbacks. If the new instance was already registered, it has just been
  // unsubscribed, and finding it still listed would make AddCallbacks return and leave it with no
  // subscriptions.
  list.clear();
  AddCallbacks(instance);
}

// ---- "UI" ---------------------------------------------------------------------------------------

Action& InputControls::UIActions::Navigate() const {
  return Need(m_Wrapper->m_UI_Navigate);
}
Action& InputControls::UIActions::Submit() const {
  return Need(m_Wrapper->m_UI_Submit);
}
Action& InputControls::UIActions::Cancel() const {
  return Need(m_Wrapper->m_UI_Cancel);
}
Action& InputControls::UIActions::Point() const {
  return Need(m_Wrapper->m_UI_Point);
}
Action& InputControls::UIActions::Click() const {
  return Need(m_Wrapper->m_UI_Click);
}
Action& InputControls::UIActions::ScrollWheel() const {
  return Need(m_Wrapper->m_UI_ScrollWheel);
}
Action& InputControls::UIActions::MiddleClick() const {
  return Need(m_Wrapper->m_UI_MiddleClick);
}
Action& InputControls::UIActions::RightClick() const {
  return Need(m_Wrapper->m_UI_RightClick);
}
// In the embedded set this action and the orientation below have one binding each, both to an XR
// controller in the "XR" group.
Action& InputControls::UIActions::TrackedDevicePosition() const {
  return Need(m_Wrapper->m_UI_TrackedDevicePosition);
}
Action& InputControls::UIActions::TrackedDeviceOrientation() const {
  return Need(m_Wrapper->m_UI_TrackedDeviceOrientation);
}
ActionMap& InputControls::UIActions::Get() const {
  return Need(m_Wrapper->m_UI);
}

// Works on a list separate from the Player one, so an object that implements both interfaces must
// be added through both views. Ten actions with three phases each give 30 subscriptions per
// instance.
void InputControls::UIActions::AddCallbacks(IUIActions* instance) const {
  auto& list = m_Wrapper->m_UIActionsCallbackInterfaces;
  if (!instance || Listed(list, instance)) return;
  list.push_back(instance);
  Subscribe(Navigate(), instance, &IUIActions::OnNavigate);
  Subscribe(Submit(), instance, &IUIActions::OnSubmit);
  Subscribe(Cancel(), instance, &IUIActions::OnCancel);
  Subscribe(Point(), instance, &IUIActions::OnPoint);
  Subscribe(Click(), instance, &IUIActions::OnClick);
  Subscribe(ScrollWheel(), instance, &IUIActions::OnScrollWheel);
  Subscribe(MiddleClick(), instance, &IUIActions::OnMiddleClick);
  Subscribe(RightClick(), instance, &IUIActions::OnRightClick);
  Subscribe(TrackedDevicePosition(), instance, &IUIActions::OnTrackedDevicePosition);
  Subscribe(TrackedDeviceOrientation(), instance, &IUIActions::OnTrackedDeviceOrientation);
}

// Keeps the same ten pairs of action and handler as AddCallbacks; a new action has to be entered
// in both.
void InputControls::UIActions::UnregisterCallbacks(IUIActions* instance) const {
  Unsubscribe(Navigate(), instance, &IUIActions::OnNavigate);
  Unsubscribe(Submit(), instance, &IUIActions::OnSubmit);
  Unsubscribe(Cancel(), instance, &IUIActions::OnCancel);
  Unsubscribe(Point(), instance, &IUIActions::OnPoint);
  Unsubscribe(Click(), instance, &IUIActions::OnClick);
  Unsubscribe(ScrollWheel(), instance, &IUIActions::OnScrollWheel);
  Unsubscribe(MiddleClick(), instance, &IUIActions::OnMiddleClick);
  Unsubscribe(RightClick(), instance, &IUIActions::OnRightClick);
  Unsubscribe(TrackedDevicePosition(), instance, &IUIActions::OnTrackedDevicePosition);
  Unsubscribe(TrackedDeviceOrientation(), instance, &IUIActions::OnTrackedDeviceOrientation);
}

// Once the instance is out of the list it may be added again later, and AddCallbacks will then
// subscribe it afresh.
void InputControls::UIActions::RemoveCallbacks(IUIActions* instance) const {
  auto& list = m_Wrapper->m_UIActionsCallbackInterfaces;
  if (!instance || !Listed(list, instance)) return;
  std::erase(list, instance);
  UnregisterCallbacks(instance);
}

// With a and b registered, SetCallbacks(b) unsubscribes both, empties the list, then adds b again,
// leaving b alone with one set of subscriptions. With null the last step does nothing and the list
// stays empty.
void InputControls::UIActions::SetCallbacks(IUIActions* instance) const {
  auto& list = m_Wrapper->m_UIActionsCallbackInterfaces;
  for (IUIActions* i : list) UnregisterCallbacks(i);
  list.clear();
  AddCallbacks(instance);
}

}  // namespace br
