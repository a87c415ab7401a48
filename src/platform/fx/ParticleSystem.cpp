/*
 * Simulates and draws particles held in the first count_ slots of one pool, and reads their
 * settings from JSON. Each Tick ages and moves the live particles, then carries the emission clock
 * forward through bursts and the steady rate, both of which end in Emit; CollectDraw turns the
 * live slots into quads. The play controls set flags and counters that Tick acts on, for one
 * system or for a whole subtree.
 */
#include "platform/engine/Schema.h"
#include "platform/fx/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace bt {

BT_REGISTER_COMPONENT(ParticleSystem);

namespace {
constexpr int kMaxPool = 100000;
constexpr float kDegToRad = kPi / 180.0f;
}  // namespace

bool FieldCodec<ParticleRange>::Read(const Json& j, ParticleRange& out, LoadContext& ctx, std::string& err) {
  if (j.is_number()) {
    float v = 0;
    if (!FieldCodec<float>::Read(j, v, ctx, err)) return false;
    out = ParticleRange(v);
    return true;
  }
  Vec2 v;
  if (!ReadFloats(j, &v.x, 2, err)) {
    err = "expected a number or [min, max]";
    return false;
  }
  if (v.y < v.x) {
    err = "[min, max] with max below min";
    return false;
  }
  out = ParticleRange(v.x, v.y);
  return true;
}

bool FieldCodec<ParticleBurst>::Read(const Json& j, ParticleBurst& out, LoadContext& ctx, std::string& err) {
  if (!j.is_object() || !j.contains("time") || !j.contains("count")) {
    err = "expected {\"time\": t, \"count\": n}";
    return false;
  }
  ParticleBurst b;
  if (!FieldCodec<float>::Read(j["time"], b.time, ctx, err)) {
    err = "time: " + err;
    return false;
  }
  if (!FieldCodec<int>::Read(j["count"], b.count, ctx, err)) {
    err = "count: " + err;
    return false;
  }
  if (b.time < 0 || b.count < 0 || b.count > kMaxPool) {
    err = "burst time and count must not be negative";
    return false;
  }
  out = b;
  return true;
}

void ParticleSystem::Describe(Schema<ParticleSystem>& s) {
  s.Field("playOnAwake", &ParticleSystem::playOnAwake);
  s.Field("looping", &ParticleSystem::looping);
  s.Field("duration", &ParticleSystem::duration, 0.001, 1e6);
  s.Field("startLifetime", &ParticleSystem::startLifetime);
  s.Field("startSpeed", &ParticleSystem::startSpeed);
  s.Field("startSize", &ParticleSystem::startSize);
  s.Field("startColor", &ParticleSystem::startColor);
  s.Field("gravity", &ParticleSystem::gravity);
  s.Field("maxParticles", &ParticleSystem::maxParticles, 0, kMaxPool);
  s.Field("simulationSpace", &ParticleSystem::simulationSpace, 0, 1);
  s.Field("shape", &ParticleSystem::shape, 0, 2);
  s.Field("shapeRadius", &ParticleSystem::shapeRadius);
  s.Field("shapeAngle", &ParticleSystem::shapeAngle);
  s.Field("rateOverTime", &ParticleSystem::rateOverTime, 0, 1e6);
  s.Field("emissionRateMultiplier", &ParticleSystem::emissionRateMultiplier);
  s.Field("bursts", &ParticleSystem::bursts);
  s.Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime);
  s.Field("alphaOverLifetime", &ParticleSystem::alphaOverLifetime);
  s.Field("sprite", &ParticleSystem::sprite);
  s.Field("sortingOrder", &ParticleSystem::sortingOrder);
}

// Settings are listed by hand, while the pool, clock and flags keep their defaults. A new setting
// left out of this list would silently fall back to its default in copies.
ParticleSystem::ParticleSystem(const ParticleSystem& o)
    : Component(o),
      Drawable(o),
      playOnAwake(o.playOnAwake),
      looping(o.looping),
      duration(o.duration),
      startLifetime(o.startLifetime),
      startSpeed(o.startSpeed),
      startSize(o.startSize),
      startColor(o.startColor),
      gravity(o.gravity),
      maxParticles(o.maxParticles),
      simulationSpace(o.simulationSpace),
      shape(o.shape),
      shapeRadius(o.shapeRadius),
      shapeAngle(o.shapeAngle),
      rateOverTime(o.rateOverTime),
      emissionRateMultiplier(o.emissionRateMultiplier),
      bursts(o.bursts),
      sizeOverLifetime(o.sizeOverLifetime),
      alphaOverLifetime(o.alphaOverLifetime),
      sprite(o.sprite),
      sortingOrder(o.sortingOrder) {}

namespace {
// By hand rather than through a component list: Play runs on every touch and must not allocate.
template <class F>
void VisitSystems(SceneObject& o, F& fn) {
  for (auto& c : o.Components())
    if (c->IsAlive())  // the handle's liveness: skips components destroyed this frame
      if (auto* ps = dynamic_cast<ParticleSystem*>(c.get())) fn(*ps);
  for (auto& ch : o.Children()) VisitSystems(*ch, fn);
}
}  // namespace

// The walk starts at the owner, so other systems on the same object are visited too. Without an
// owner there is nothing to walk and only this system is handled.
template <class F>
void ParticleSystem::ForEachInHierarchy(bool withChildren, F&& fn) {
  if (!withChildren || !owner_) {
    fn(*this);
    return;
  }
  VisitSystems(*owner_, fn);
}

// A paused system that is still emitting resumes mid-cycle with its clock kept; only one that is
// not emitting restarts. Particles left from an earlier run stay, since Restart does not clear
// them.
void ParticleSystem::Play(bool withChildren) {
  ForEachInHierarchy(withChildren, [](ParticleSystem& ps) {
    if (!ps.IsActiveAndEnabled()) return;
    ps.paused_ = false;
    if (!ps.emitting_) ps.Restart();
  });
}

void ParticleSystem::Stop(bool withChildren) {
  ForEachInHierarchy(withChildren, [](ParticleSystem& ps) {
    ps.emitting_ = false;
    ps.playing_ = false;
    // Tick returns at once while paused, so the remaining particles would hang frozen if this flag
    // stayed set.
    ps.paused_ = false;
  });
}

void ParticleSystem::Pause(bool withChildren) {
  ForEachInHierarchy(withChildren, [](ParticleSystem& ps) {
    if (ps.playing_ || ps.count_ > 0) ps.paused_ = true;
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForEachInHierarchy(withChildren, [](ParticleSystem& ps) { ps.count_ = 0; });
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  bool alive = false;
  // The cast only lets a const call share the walk; the lambda reads and changes nothing.
  const_cast<ParticleSystem*>(this)->ForEachInHierarchy(withChildren, [&alive](ParticleSystem& ps) {
    if (ps.emitting_ || ps.count_ > 0) alive = true;
  });
  return alive;
}

void ParticleSystem::Restart() {
  FitPool();
  time_ = 0;
  emitAccumulator_ = 0;
  emitting_ = true;
  playing_ = true;
}

// The pool's size is the particle limit that Emit tests, so a changed maxParticles takes effect at
// the next Restart or Emit. Shrinking drops the particles in the highest slots. Resizing moves the
// pool, so no Particle reference may be held across a call.
void ParticleSystem::FitPool() {
  const int want = std::clamp(maxParticles, 0, kMaxPool);
  if (static_cast<int>(pool_.size()) == want) return;
  pool_.resize(static_cast<size_t>(want));
  pool_.shrink_to_fit();
  count_ = std::min(count_, want);
}

void ParticleSystem::OnEnable() {
  // Starts this system alone, so its playOnAwake does not set off systems below it.
  if (playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
  emitting_ = false;
  playing_ = false;
  paused_ = false;
  count_ = 0;
}

// Particles beyond the free room are dropped, not queued: with a pool of 1000 and 990 alive,
// Emit(30) adds 10. The order of the random draws decides what a given seed produces, so
// reordering them changes the effect.
void ParticleSystem::Emit(int n) {
  FitPool();
  if (n <= 0 || count_ >= static_cast<int>(pool_.size())) return;
  Random& rng = Engine::Get().Rng();
  const bool world = simulationSpace == ParticleSpace::World && owner_;
  Mat4 toWorld;
  float worldScale = 1;
  // World particles take the owner's transform once, at birth, and do not follow it afterwards.
  // The absolute scale keeps sizes positive on a mirrored object.
  if (world) {
    toWorld = owner_->WorldMatrix();
    worldScale = std::fabs(owner_->LossyScale().x);
  }
  const float radius = std::max(shapeRadius, 0.0f);
  const float coneHalf = std::clamp(shapeAngle, 0.0f, 180.0f) * kDegToRad;
  const int room = static_cast<int>(pool_.size()) - count_;
  n = std::min(n, room);
  for (int i = 0; i < n; ++i) {
    Vec3 pos, dir;
    switch (shape) {
      case ParticleShape::Point: {
        const float a = rng.Range(0.0f, 2 * kPi);
        dir = {std::cos(a), std::sin(a), 0};
        break;
      }
      case ParticleShape::Circle: {
        // sqrt spreads the points evenly over the disc instead of bunching them at its centre
        const float a = rng.Range(0.0f, 2 * kPi);
        const float r = radius * std::sqrt(rng.Range(0.0f, 1.0f));
        dir = {std::cos(a), std::sin(a), 0};
        pos = dir * r;
        break;
      }
      case ParticleShape::Cone: {
        // Points on the base line lean outwards with their distance from the centre, as a cone's rays do.
        const float u = rng.Range(-1.0f, 1.0f);
        // With a half-angle of 25 degrees, u = 0.5 starts halfway along the radius and leans 12.5
        // degrees from +y. At zero radius all start at one point, so the angle needs its own draw.
        const float a = radius > 0 ? coneHalf * u : rng.Range(-coneHalf, coneHalf);
        pos = {radius * u, 0, 0};
        dir = {std::sin(a), std::cos(a), 0};
        break;
      }
    }
    Particle& p = pool_[static_cast<size_t>(count_++)];
    p.age = 0;
    // The floor keeps the division by lifetime in CollectDraw away from zero.
    p.lifetime = std::max(startLifetime.Draw(rng), 1e-4f);
    const float speed = startSpeed.Draw(rng);
    p.size = startSize.Draw(rng);
    p.color = startColor;
    if (world) {
      p.position = toWorld.TransformPoint(pos);
      p.velocity = toWorld.TransformVector(dir * speed);
      p.size *= worldScale;
    } else {
      p.position = pos;
      p.velocity = dir * speed;
    }
  }
}

// The fraction of a particle left over is carried to the next step: at a rate of 10 and steps of
// 0.25 s, the first gives 2.5, emits 2 and keeps 0.5, and the second reaches 3 and emits 3.
void ParticleSystem::EmitRate(float seconds) {
  const float rate = rateOverTime * emissionRateMultiplier;
  if (!(rate > 0)) return;
  emitAccumulator_ += rate * seconds;
  const int n = static_cast<int>(emitAccumulator_);
  emitAccumulator_ -= static_cast<float>(n);
  Emit(n);
}

// The interval is half open, so a burst on the border of two steps fires once. With a duration of
// 5, a burst at 5 does not fire.
void ParticleSystem::FireBursts(float from, float to) {
  for (const ParticleBurst& b : bursts)
    if (b.time >= from && b.time < to) Emit(b.count);
}

void ParticleSystem::Tick(float dt) {
  if (paused_ || dt <= 0) return;
  // After a removal i stays put, because the slot now holds the former last particle, which has
  // not been aged in this tick.
  for (int i = 0; i < count_;) {
    Particle& p = pool_[static_cast<size_t>(i)];
    p.age += dt;
    if (p.age >= p.lifetime) {
      p = pool_[static_cast<size_t>(--count_)];  // unordered, like an engine's default particle sort
      continue;
    }
    p.velocity.y -= gravity * dt;
    p.position += p.velocity * dt;
    ++i;
  }
  // Emission follows the movement loop, so new particles are first drawn at their birth position
  // with age 0.
  if (emitting_) {
    const float cycle = std::max(duration, 1e-3f);
    float remaining = dt;
    // A long frame may span several cycles; each fires its bursts. The guard bounds a frame of hours.
    for (int guard = 0; emitting_ && remaining > 0 && guard < 10000; ++guard) {
      // A step stops at the cycle's end: with a duration of 5, a clock at 4.9 and a dt of 0.3, it
      // runs 0.1, wraps to 0 and runs 0.2.
      const float step = std::min(remaining, cycle - time_);
      FireBursts(time_, time_ + step);
      EmitRate(step);
      time_ += step;
      remaining -= step;
      if (time_ >= cycle) {
        if (looping) time_ = 0;
        else {
          time_ = cycle;
          emitting_ = false;
        }
      }
    }
  }
  // A finished one-shot counts as playing until its last particle has died.
  if (!emitting_ && count_ == 0) playing_ = false;
}

void ParticleSystem::CollectDraw(DrawList& list) {
  if (count_ == 0 || !owner_) return;
  const bool world = simulationSpace == ParticleSpace::World;
  const Mat4 objectMatrix = owner_->WorldMatrix();
  // Size is the height and the width follows the sprite: 64 by 32 pixels at size 1 gives a quad 2
  // wide and 1 high.
  const float aspect = sprite && sprite->h > 0 ? static_cast<float>(sprite->w) / static_cast<float>(sprite->h) : 1.0f;
  DrawQuad q;
  q.sprite = sprite;
  q.sortingOrder = sortingOrder;
  for (int i = 0; i < count_; ++i) {
    const Particle& p = pool_[static_cast<size_t>(i)];
    const float t = p.age / p.lifetime;
    const float size = p.size * sizeOverLifetime.Evaluate(t);
    // Local quads keep the owner's rotation and scale and only have their translation replaced.
    // World quads start from identity, because position and size already include the owner's
    // transform from birth.
    Mat4 m = world ? Mat4::Identity() : objectMatrix;
    const Vec3 at = world ? p.position : objectMatrix.TransformPoint(p.position);
    m.at(0, 3) = at.x;
    m.at(1, 3) = at.y;
    m.at(2, 3) = at.z;
    q.transform = m;
    q.size = {size * aspect, size};
    q.color = p.color;
    q.color.a *= alphaOverLifetime.Evaluate(t);
    q.depth = at.z;
    list.Add(q);
  }
}

}  // namespace bt
