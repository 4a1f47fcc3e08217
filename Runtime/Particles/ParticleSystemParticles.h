// The particles of one particle system as a structure of arrays: one array
// per property, all of the same count, so each module's loop touches only
// what it needs; some arrays exist only while a module or the renderer needs
// them. Also the particle record scripts exchange, and the renderer's render
// copy. A store is used by one thread at a time (its system's job during the
// frame update, the main thread otherwise); no operation checks its indices.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Particles/ParticleCollisionEvents.h"

#include <cstddef>
#include <cstdint>

// One particle as scripts see it, exchanged by value: 21 four-byte words.
struct ParticleRecord
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f axisOfRotation;
    float rotation;
    float angularVelocity;
    float size;
    ColorRGBA32 color;
    std::uint32_t randomSeed;
    // Remaining seconds of life.
    float lifetime;
    float startLifetime;
    float emitAccumulator[2];
};

static_assert(sizeof(ParticleRecord) == 84, "21 four-byte words");
static_assert(offsetof(ParticleRecord, axisOfRotation) == 36);
static_assert(offsetof(ParticleRecord, rotation) == 48);
static_assert(offsetof(ParticleRecord, angularVelocity) == 52);
static_assert(offsetof(ParticleRecord, color) == 60);
static_assert(offsetof(ParticleRecord, randomSeed) == 64);
static_assert(offsetof(ParticleRecord, lifetime) == 68);
static_assert(offsetof(ParticleRecord, startLifetime) == 72);
static_assert(offsetof(ParticleRecord, emitAccumulator) == 76);

class ParticleSystemParticles
{
public:
    static constexpr int kMaxBirthAccumulators = 2;

    // Index i of every array in use belongs to particle i; all arrays carry
    // the label DynamicArray.
    dynamic_array<Vector3f> position;
    // Units per second.
    dynamic_array<Vector3f> velocity;
    // Added by modules for the current step only; moving uses velocity + it.
    dynamic_array<Vector3f> animatedVelocity;
    dynamic_array<Vector3f> axisOfRotation; // while usesAxisOfRotation
    dynamic_array<float> rotation;
    dynamic_array<float> angularVelocity; // while usesAngularVelocity
    dynamic_array<float> size;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<std::uint32_t> randomSeed;
    // 0 at birth; the particle dies above 100.
    dynamic_array<float> agePercent;
    // 1 / start lifetime in seconds.
    dynamic_array<float> invStartLifetime;
    // The first birthAccumulatorCount: one emission carry per birth sub-emitter.
    dynamic_array<float> birthAccumulator[kMaxBirthAccumulators];
    CollisionEventBuffers collisionEvents;
    bool usesAxisOfRotation = false;
    bool usesAngularVelocity = false;
    bool usesCollisionEvents = false;
    int birthAccumulatorCount = 0;

    ParticleSystemParticles() { collisionEvents.Init(); }

    std::size_t GetCount() const { return position.size(); }

    // The count of every array in use := n; new elements are left for the
    // caller to fill. Arrays not in use keep whatever they hold.
    void Resize(std::size_t n);
    // The capacity of every array in use raised to at least n.
    void Reserve(std::size_t n);

    // Switch an optional array on for the store's life: every axis (0, 1, 0),
    // every angular velocity 0.
    void EnableAxisOfRotation();
    void EnableAngularVelocity();
    // Arrays from the current count up to n get the particle count, all 0;
    // a smaller n only lowers the count.
    void SetBirthAccumulatorCount(int n);
    // Switching off releases both event buffers.
    void SetUsesCollisionEvents(bool uses);
    bool GetUsesCollisionEvents() const { return usesCollisionEvents; }

    // Copies particle src into slot dst. Removing particle i is
    // MoveParticle(i, count - 1) and a count one smaller.
    void MoveParticle(std::size_t dst, std::size_t src);
    void Swap(std::size_t i, std::size_t j);
    // Copies all of source's particles to [at, at + source count), which the
    // caller has sized. The axis and this store's birth accumulators are
    // copied when asked; the angular velocity whenever this store keeps it.
    void AppendFrom(const ParticleSystemParticles& source, std::size_t at, bool withAxis,
                    bool withAccumulators);

    // Points every array in use at consecutive parts of block (n particles),
    // without owning it: position, velocity, animatedVelocity, rotation,
    // angularVelocity if kept, size, color, randomSeed, agePercent,
    // invStartLifetime, axisOfRotation if kept, each birth accumulator in use.
    // The block's owner frees it, after the store stops using it.
    void UseExternalBuffer(void* block, std::size_t n);
    // Bytes a particle takes in such a block with every optional array on:
    // 3 x 12 + 7 x 4 + 12 + 2 x 4.
    static constexpr std::size_t GetMaxBytesPerParticle() { return 84; }

    // Appends one particle; the caller has checked that its lifetime is above 0.
    void AddParticle(const ParticleRecord& record);
    // The first n particles from or to records; the caller has set the count
    // and switched the optional arrays on. Fields of arrays not kept are left
    // as they are in the records.
    void CopyFromRecords(const ParticleRecord* records, std::size_t n);
    void CopyToRecords(ParticleRecord* records, std::size_t n) const;

private:
    // Calls visit on each array in use.
    template <class Visitor> void ForEachArrayInUse(Visitor&& visit);
};

// The renderer's copy of the values the colour, size and texture-sheet
// modules change for drawing; the renderer owns the memory.
struct ParticleRenderTempData
{
    ColorRGBA32* color = nullptr;
    float* size = nullptr;
    // Present only while some drawn system animates a texture sheet.
    float* sheetIndex = nullptr;
    std::size_t count = 0;

    void Clear()
    {
        color = nullptr;
        size = nullptr;
        sheetIndex = nullptr;
        count = 0;
    }
    // Exchanges two entries, as the store's Swap does when the renderer sorts.
    void Swap(std::size_t i, std::size_t j);
};
