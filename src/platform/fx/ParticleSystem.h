#pragma once
#include <memory>
#include <vector>

#include "platform/draw/DrawList.h"
#include "platform/draw/Drawable.h"
#include "platform/engine/Random.h"
#include "platform/engine/Schema.h"
#include "platform/fx/Curve.h"

namespace bt {

// A constant, or a value drawn between two ends (both included) for each particle.
struct ParticleRange {
  float min = 0, max = 0;
  ParticleRange() = default;
  ParticleRange(float v) : min(v), max(v) {}  // NOLINT: a constant reads as a number
  ParticleRange(float lo, float hi) : min(lo), max(hi) {}
  float Draw(Random& rng) const { return max > min ? rng.Range(min, max) : min; }
};

// So many particles at once, `time` seconds into each cycle.
struct ParticleBurst {
  float time = 0;
  int count = 0;
};

enum class ParticleShape { Point = 0, Circle = 1, Cone = 2 };
enum class ParticleSpace { Local = 0, World = 1 };

// A number, or [min, max].
template <>
struct FieldCodec<ParticleRange> {
  static bool Read(const Json& j, ParticleRange& out, LoadContext& ctx, std::string& err);
};
// {"time": 0, "count": 30}
template <>
struct FieldCodec<ParticleBurst> {
  static bool Read(const Json& j, ParticleBurst& out, LoadContext& ctx, std::string& err);
};

// A particle emitter in the xy plane. Particles come from a fixed pool of `maxParticles` (allocated when the
// system first plays), so a running system allocates nothing. Randomness comes from the engine's generator.
// Particles are world quads; under a canvas they sort with it and are seen through its camera.
//
// Play/Stop/Pause follow the usual engine semantics: Play on a playing system keeps it going, Play after Stop
// (or after a one-shot cycle has ended) starts emitting again from the cycle's start, Stop ends emission and
// lets the existing particles live out, Pause freezes everything until the next Play.
class ParticleSystem : public Component, public Drawable {
  BT_COMPONENT(ParticleSystem)
 public:
  ParticleSystem() = default;
  ParticleSystem(const ParticleSystem& o);  // settings only: a copy starts without particles

  // ---- main
  bool playOnAwake = true;
  bool looping = true;
  float duration = 5;  // seconds of one cycle
  ParticleRange startLifetime{5};
  ParticleRange startSpeed{5};
  ParticleRange startSize{1};
  Color startColor{1, 1, 1, 1};
  float gravity = 0;  // downward acceleration, units per second squared, in the simulation space
  int maxParticles = 1000;
  ParticleSpace simulationSpace = ParticleSpace::Local;
  // ---- shape
  ParticleShape shape = ParticleShape::Cone;
  float shapeRadius = 1;
  float shapeAngle = 25;  // cone: half-angle in degrees around local +y
  // ---- emission
  float rateOverTime = 10;           // particles per second, times the multiplier
  float emissionRateMultiplier = 1;  // bursts are not scaled by it
  std::vector<ParticleBurst> bursts;
  // ---- over lifetime
  Curve sizeOverLifetime;   // factor on the start size
  Curve alphaOverLifetime;  // factor on the start colour's alpha
  // ---- drawing
  std::shared_ptr<const Sprite> sprite;  // null: solid squares of the particle colour
  int sortingOrder = 0;

  void Play(bool withChildren = true);
  void Stop(bool withChildren = true);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  bool IsPlaying() const { return playing_ && !paused_; }
  bool IsPaused() const { return paused_; }
  bool IsEmitting() const { return emitting_ && !paused_; }
  // Emitting or holding particles. Hides EngineObject::IsAlive (the handle's liveness) on this type.
  bool IsAlive(bool withChildren = true) const;
  int ParticleCount() const { return count_; }
  // Seconds into the current cycle.
  float Time() const { return time_; }
  // Emits n particles now (like an immediate burst), whether or not the system plays.
  void Emit(int n);

  // Engine hooks.
  TickPhase Phase() const override { return TickPhase::Particles; }
  void Tick(float dt) override;
  void OnEnable() override;
  void OnDisable() override;
  void CollectDraw(DrawList& list) override;

 private:
  struct Particle {
    Vec3 position;  // in the simulation space
    Vec3 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 1;
    Color color;
  };
  template <class F>
  void ForEachInHierarchy(bool withChildren, F&& fn);
  void Restart();
  void EmitRate(float seconds);
  void FireBursts(float from, float to);
  void FitPool();

  std::vector<Particle> pool_;
  int count_ = 0;
  float time_ = 0;
  float emitAccumulator_ = 0;
  bool playing_ = false;
  bool emitting_ = false;
  bool paused_ = false;
};

}  // namespace bt
