// Drawing: the camera and its view, sprites, particles and animators. Everything here is a
// component set up in scene data; the game mostly reads bounds, converts points and changes
// colours or sprites.
//
// Thread safety: main loop only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"
#include "platform/schema.h"

namespace br {

/// An orthographic view of the world, centred on its object. The view keeps a 9:16 portrait
/// aspect and is letterboxed in any window, so with a half-height of 5 the visible half-width is
/// 2.8125. Screen points are pixels of the view, origin at its bottom-left corner, y up.
class Camera : public Component {
 public:
  /// Half of the visible height in world units.
  float halfHeight = 5;
  /// What the view is cleared to; the bottom of the view fades to `backgroundBottom`.
  Color background{0.07f, 0.09f, 0.16f, 1};
  Color backgroundBottom{0.03f, 0.04f, 0.09f, 1};

  /// Width over height of every view.
  static constexpr float kAspect = 9.0f / 16.0f;

  /// The camera the frame is drawn with: the first enabled one tagged "MainCamera", else the first
  /// enabled one; null when the scene has none.
  static Camera* Main();

  /// World point to screen point (pixels of the view, origin bottom-left).
  Vec2 WorldToScreen(Vec2 world) const;
  /// Screen point to world point on the z = 0 plane.
  Vec2 ScreenToWorld(Vec2 screen) const;
  /// Size of the view in pixels (the letterboxed area, not the whole window).
  Vec2 ScreenSize() const;
  /// Visible half-extents in world units (x = halfHeight × aspect).
  Vec2 HalfExtents() const { return {halfHeight * kAspect, halfHeight}; }
  /// The visible world rectangle.
  Rect WorldRect() const;
  /// Pixels of the view per world unit.
  float PixelsPerUnit() const;
};

class SpriteAsset;

/// An image from `assets/sprites/` (SVG or PNG), shared by every view that shows it. Scene data
/// gives the file name ("bricks/red.svg"); a missing or unparsable file fails the scene load.
class Sprite {
 public:
  Sprite() = default;
  /// Loads (once) a sprite by file name under assets/sprites/; throws `DataError` naming the
  /// file when it is missing or does not parse.
  static Sprite Load(const std::string& name);

  /// A sprite is set.
  explicit operator bool() const { return asset_ != nullptr; }
  /// File name as given in scene data; empty when unset.
  const std::string& Name() const;
  /// Natural size in image pixels (SVG user units).
  Vec2 NativeSize() const;
  bool operator==(const Sprite& o) const { return asset_ == o.asset_; }

  const std::shared_ptr<const SpriteAsset>& Asset() const { return asset_; }
  explicit Sprite(std::shared_ptr<const SpriteAsset> a) : asset_(std::move(a)) {}

 private:
  std::shared_ptr<const SpriteAsset> asset_;
};
template <>
struct FieldTraits<Sprite> {
  static void Load(const DataNode& n, Sprite& v);
  static void Remap(Sprite&, const RefRemap&) {}
};

/// Draws a sprite at its object's transform, tinted, in draw order.
class SpriteView : public Component {
 public:
  /// What is shown; nothing is drawn while unset.
  Sprite sprite;
  /// Multiplies the sprite's colours (white shows it as drawn).
  Color color = Color::White();
  /// Higher orders draw over lower ones, sprites and particle systems alike; ties keep creation
  /// order, and a particle system draws over a sprite of its own order.
  int order = 0;
  bool flipX = false;
  bool flipY = false;
  /// Size in world units before the object's scale; (0, 0) takes the sprite's natural size at
  /// 100 image pixels per unit.
  Vec2 size{0, 0};
  /// Multiplies the drawn size only (a squash or a stretch): bounds and colliders never see it.
  Vec2 drawScale{1, 1};
  /// The point of the drawing (object units before its own scale, from its origin) that stays
  /// put when the object's own scale squashes or stretches it: a cat squashed with its pivot at
  /// its feet stays standing on them. Drawing only: bounds and colliders scale about the origin.
  Vec2 pivot{0, 0};

  void SetSprite(const Sprite& s) { sprite = s; }
  /// A size is (0, 0) or above 0 both ways: a sprite with no width or a negative one draws nothing.
  void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const override;
  void SetColor(Color c) { color = c; }
  /// Size in world units after the object's scale (unrotated).
  Vec2 WorldSize() const;
  /// The world rectangle the drawn sprite covers (rotation included), before `drawScale` and `pivot`.
  Rect Bounds() const;
  /// Where the drawing is centred: the object's position, moved so that `pivot` stays where the
  /// object's own scale of 1 would put it.
  Vec2 DrawnCentre() const;
};

/// One timed burst of a particle system.
struct ParticleBurst {
  /// Seconds into each cycle of the system.
  float time = 0;
  /// Particles per burst.
  int count = 10;
  /// How many times it fires per cycle (each `interval` seconds apart).
  int cycles = 1;
  float interval = 0.1f;
  /// Chance in [0, 1] that a firing emits.
  float probability = 1;
};
template <>
struct FieldTraits<ParticleBurst> {
  static void Load(const DataNode& n, ParticleBurst& v);
  static void Remap(ParticleBurst&, const RefRemap&) {}
};

/// How a particle is drawn: a soft round dot, a spinning triangular shard (a broken brick's
/// pieces), or a flame tongue that stretches upwards and flickers.
enum class ParticleShape { Dot, Shard, Flame };
template <>
struct EnumNames<ParticleShape> {
  static constexpr std::string_view names[] = {"dot", "shard", "flame"};
};

/// CPU particles emitted from a circle around the object, simulated in world space.
class Particles : public Behaviour {
 public:
  ParticleShape shape = ParticleShape::Dot;
  /// A copy spawned by a brick takes the brick's colour as its start colour.
  bool takesBrickColor = false;
  Color startColor = Color::White();
  /// Colour a particle fades to by the end of its life.
  Color endColor{1, 1, 1, 0};
  /// Seconds a particle lives.
  float lifetime = 1;
  /// Launch speed in world units per second (outwards from the centre).
  float speed = 2;
  /// Each particle's speed is drawn from [speed × (1 − speedSpread), speed].
  float speedSpread = 0.5f;
  /// Diameter in world units at birth, and the factor it reaches at death.
  float size = 0.1f;
  float endSize = 1;
  /// Multiplies world gravity (−9.81 units/s² downwards).
  float gravity = 0;
  /// Particles per second emitted continuously while emitting.
  float rate = 0;
  std::vector<ParticleBurst> bursts;
  /// Radius of the emission circle in world units.
  float radius = 0;
  /// Length of one cycle in seconds; bursts are timed within it.
  float duration = 1;
  /// Cycles repeat; otherwise the system stops emitting after one.
  bool looping = true;
  /// Starts playing when its object enters the scene.
  bool playOnStart = true;
  /// Removes its object once it has stopped and every particle is gone (one-shot copies).
  bool destroyWhenDone = false;
  /// Never more particles alive than this.
  int maxParticles = 1000;
  /// Draw order, shared with the sprites (see `SpriteView::order`): a system draws over the
  /// sprites of its order and below, under those above.
  int order = 0;

  /// Starts (or restarts) a cycle of emission.
  void Play();
  /// Stops emitting; living particles play out.
  void Stop();
  /// Emits n particles at once.
  void Emit(int n);
  /// Emission is on.
  bool IsEmitting() const { return emitting_; }
  /// Emitting or with particles still alive.
  bool IsAlive() const { return emitting_ || !live_.empty(); }
  int ParticleCount() const { return static_cast<int>(live_.size()); }

  struct Particle {
    Vec2 pos, vel;
    float age, life;
    /// Drawing only: a shard's angle (degrees) and turn rate, a flame's flicker phase.
    float angle = 0, spin = 0;
  };
  /// Scales what the next cycle emits: counts, launch speed and size (a bigger blast).
  void Amplify(float factor);
  const std::vector<Particle>& Live() const { return live_; }

  void OnBegin() override;

 private:
  friend class RenderSystem;
  /// Advances the system; the drawing system calls it once a frame.
  void Advance(float dt);

  bool emitting_ = false;
  bool played_ = false;
  bool firstStep_ = false;
  float cycleTime_ = 0;
  float rateCarry_ = 0;
  std::vector<int> burstsFired_;
  std::vector<Particle> live_;
};

/// Shakes the drawn world (never the camera or the UI) by up to `amplitude` world units, dying
/// away over `seconds` of real time, paused or not; nothing while no frames are drawn.
void ShakeView(float amplitude, float seconds);

class AnimatorTracks;

/// One state of an animator: the clip it plays and the parameter values that choose it.
struct AnimatorState {
  std::string name;
  /// Every named bool parameter must have this value for the state to be chosen.
  std::map<std::string, bool> when;
  std::shared_ptr<const AnimatorTracks> clip;
};
template <>
struct FieldTraits<AnimatorState> {
  static void Load(const DataNode& n, AnimatorState& v);
  static void Remap(AnimatorState&, const RefRemap&) {}
};
/// Named bool parameters with their starting values.
struct AnimatorParameters {
  std::map<std::string, bool> values;
};
template <>
struct FieldTraits<AnimatorParameters> {
  static void Load(const DataNode& n, AnimatorParameters& v);
  static void Remap(AnimatorParameters&, const RefRemap&) {}
};

/// Plays clips on its object, choosing the state from bool parameters: the first state in list
/// order whose conditions all hold. Clips animate local scale, local rotation, and the colour and
/// sprite of the object's `SpriteView`; their events call a named schema method of a behaviour on
/// the same object.
class Animator : public Component {
 public:
  AnimatorParameters parameters;
  std::vector<AnimatorState> states;
  /// Multiplies clip time.
  float speed = 1;

  /// Sets a bool parameter (unknown names are added); the state is re-chosen on the next update.
  void SetBool(const std::string& name, bool value);
  /// A bool parameter's value; false when unknown.
  bool GetBool(const std::string& name) const;
  /// Name of the state playing; empty before the first update or with no state.
  const std::string& CurrentState() const;
  /// Seconds into the current state's clip.
  float StateTime() const { return time_; }

 private:
  friend class RenderSystem;
  /// Advances the clip and fires its events; the drawing system calls it once a frame.
  void Advance(float dt);

  int current_ = -1;
  float time_ = 0;
};

/// Loads the text font at a pixel size; throws `DataError` naming the file when it cannot be opened.
void CheckFontAvailable();

}  // namespace br
