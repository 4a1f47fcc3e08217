/*
 * Keeps one system's particles in parallel arrays and copies them between stores, script records
 * and outside memory blocks. A shared visitor walks the arrays that the store's flags and
 * accumulator count put in use, and resizing, reserving, moving and swapping go through it, so
 * index i stays one particle throughout. Appending, borrowing a block and the record copies name
 * the arrays themselves, so a new array has to be added there too. The count is the size of the
 * position array.
 */
#include "Runtime/Particles/ParticleSystemParticles.h"

#include <cstring>
#include <utility>

namespace
{
// Particles every AddParticle growth reserves at least.
constexpr std::size_t kMinimumParticleCapacity = 64;

// Copies count particles of from into to at at. An array the source stopped
// using may hold fewer (or more) stale entries: never more than it has is
// read, never more than count written.
template <class T>
void CopyParticleRange(dynamic_array<T>& to, std::size_t at, const dynamic_array<T>& from,
                       std::size_t count)
{
    const std::size_t n = count < from.size() ? count : from.size();
    // memcpy needs valid pointers even for zero bytes, and an empty array need not have one.
    if (n != 0)
        std::memcpy(static_cast<void*>(to.data() + at), from.data(), n * sizeof(T));
}

// Makes array an unowned view of count elements at cursor and moves cursor on.
template <class T>
void BorrowParticleArray(dynamic_array<T>& array, std::uint8_t*& cursor, std::size_t count)
{
    // The cast needs cursor aligned for T. The types borrowed here are built of four-byte words,
    // so a block that starts on a 4-byte boundary keeps the later arrays aligned for any count.
    T* first = reinterpret_cast<T*>(cursor);
    array.assign_external(first, first + count);
    cursor += count * sizeof(T);
}

// Turns remaining seconds into percent of life used: 3 seconds left of 4 give (4 - 3) / 4 * 100 =
// 25. A start lifetime of 0 gives 0 instead of dividing by zero.
float AgePercentFromLifetimes(float lifetime, float startLifetime)
{
    return startLifetime != 0.0f ? (startLifetime - lifetime) / startLifetime * 100.0f : 0.0f;
}
} // namespace

// Arrays that are off are skipped and may be shorter than the particle count, so test the flag
// before indexing one.
template <class Visitor> void ParticleSystemParticles::ForEachArrayInUse(Visitor&& visit)
{
    visit(position);
    visit(velocity);
    visit(animatedVelocity);
    if (usesAxisOfRotation)
        visit(axisOfRotation);
    visit(rotation);
    if (usesAngularVelocity)
        visit(angularVelocity);
    visit(size);
    visit(color);
    visit(randomSeed);
    visit(agePercent);
    visit(invStartLifetime);
    for (int i = 0; i < birthAccumulatorCount; ++i)
        visit(birthAccumulator[i]);
}

void ParticleSystemParticles::Resize(std::size_t n)
{
    ForEachArrayInUse([n](auto& array) { array.resize(n); });
}

void ParticleSystemParticles::Reserve(std::size_t n)
{
    ForEachArrayInUse([n](auto& array) { array.reserve(n); });
}

void ParticleSystemParticles::EnableAxisOfRotation()
{
    usesAxisOfRotation = true;
    axisOfRotation.resize(GetCount());
    for (Vector3f& axis : axisOfRotation)
        axis = Vector3f(0.0f, 1.0f, 0.0f);
}

void ParticleSystemParticles::EnableAngularVelocity()
{
    usesAngularVelocity = true;
    angularVelocity.resize(GetCount());
    for (float& value : angularVelocity)
        value = 0.0f;
}

void ParticleSystemParticles::SetBirthAccumulatorCount(int n)
{
    n = n < 0 ? 0 : (n > kMaxBirthAccumulators ? kMaxBirthAccumulators : n);
    // Only newly added arrays are cleared: going from 1 to 2 zeroes array 1 and keeps the carries
    // in array 0. Values left behind by lowering the count are cleared if it rises again.
    for (int i = birthAccumulatorCount; i < n; ++i)
    {
        birthAccumulator[i].resize(GetCount());
        for (float& carry : birthAccumulator[i])
            carry = 0.0f;
    }
    birthAccumulatorCount = n;
}

void ParticleSystemParticles::SetUsesCollisionEvents(bool uses)
{
    if (uses == usesCollisionEvents)
        return;
    usesCollisionEvents = uses;
    if (!uses)
        collisionEvents.Release();
}

// The count is unchanged, so the caller still has to shrink the store after a removal. With src
// equal to dst each element is assigned to itself, so removing the last particle needs no special
// case.
void ParticleSystemParticles::MoveParticle(std::size_t dst, std::size_t src)
{
    ForEachArrayInUse([dst, src](auto& array) { array[dst] = array[src]; });
}

void ParticleSystemParticles::Swap(std::size_t i, std::size_t j)
{
    ForEachArrayInUse([i, j](auto& array) { std::swap(array[i], array[j]); });
}

// This store and the caller decide which optional arrays are written, not the source's flags.
// withAxis is not tested against usesAxisOfRotation, so pass it only when this store's axis array
// is sized for the new range.
void ParticleSystemParticles::AppendFrom(const ParticleSystemParticles& source, std::size_t at,
                                         bool withAxis, bool withAccumulators)
{
    const std::size_t n = source.GetCount();
    CopyParticleRange(position, at, source.position, n);
    CopyParticleRange(velocity, at, source.velocity, n);
    CopyParticleRange(animatedVelocity, at, source.animatedVelocity, n);
    CopyParticleRange(rotation, at, source.rotation, n);
    CopyParticleRange(size, at, source.size, n);
    CopyParticleRange(color, at, source.color, n);
    CopyParticleRange(randomSeed, at, source.randomSeed, n);
    CopyParticleRange(agePercent, at, source.agePercent, n);
    CopyParticleRange(invStartLifetime, at, source.invStartLifetime, n);
    if (usesAngularVelocity)
        CopyParticleRange(angularVelocity, at, source.angularVelocity, n);
    if (withAxis)
        CopyParticleRange(axisOfRotation, at, source.axisOfRotation, n);
    if (withAccumulators)
    {
        for (int i = 0; i < birthAccumulatorCount; ++i)
            CopyParticleRange(birthAccumulator[i], at, source.birthAccumulator[i], n);
    }
}

// For 10 particles position starts at byte 0, velocity at 120, animatedVelocity at 240 and
// rotation at 360. Set the flags and the accumulator count beforehand: they decide which arrays
// get a part and where later ones start.
void ParticleSystemParticles::UseExternalBuffer(void* block, std::size_t n)
{
    // The order of ForEachArrayInUse would put the axis second: the block
    // keeps the vectors first and the optional axis after the words.
    std::uint8_t* cursor = static_cast<std::uint8_t*>(block);
    BorrowParticleArray(position, cursor, n);
    BorrowParticleArray(velocity, cursor, n);
    BorrowParticleArray(animatedVelocity, cursor, n);
    BorrowParticleArray(rotation, cursor, n);
    if (usesAngularVelocity)
        BorrowParticleArray(angularVelocity, cursor, n);
    BorrowParticleArray(size, cursor, n);
    BorrowParticleArray(color, cursor, n);
    BorrowParticleArray(randomSeed, cursor, n);
    BorrowParticleArray(agePercent, cursor, n);
    BorrowParticleArray(invStartLifetime, cursor, n);
    if (usesAxisOfRotation)
        BorrowParticleArray(axisOfRotation, cursor, n);
    for (int i = 0; i < birthAccumulatorCount; ++i)
        BorrowParticleArray(birthAccumulator[i], cursor, n);
}

// The capacity of position stands for all arrays: an empty store reserves 64 places, a full one of
// 64 reserves 128. The record's animatedVelocity and emitAccumulator are ignored, since a new
// particle starts with both at 0.
void ParticleSystemParticles::AddParticle(const ParticleRecord& record)
{
    const std::size_t i = GetCount();
    // One at a time from scripts: double the room instead of growing by one.
    if (i == position.capacity())
        Reserve(i < kMinimumParticleCapacity ? kMinimumParticleCapacity : 2 * i);
    Resize(i + 1);
    position[i] = record.position;
    velocity[i] = record.velocity;
    animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    agePercent[i] = AgePercentFromLifetimes(record.lifetime, record.startLifetime);
    invStartLifetime[i] = 1.0f / record.startLifetime;
    size[i] = record.size;
    rotation[i] = record.rotation;
    color[i] = record.color;
    randomSeed[i] = record.randomSeed;
    if (usesAngularVelocity)
        angularVelocity[i] = record.angularVelocity;
    if (usesAxisOfRotation)
        axisOfRotation[i] = record.axisOfRotation;
    for (int k = 0; k < birthAccumulatorCount; ++k)
        birthAccumulator[k][i] = 0.0f;
}

void ParticleSystemParticles::CopyFromRecords(const ParticleRecord* records, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const ParticleRecord& r = records[i];
        position[i] = r.position;
        velocity[i] = r.velocity;
        animatedVelocity[i] = r.animatedVelocity;
        if (usesAxisOfRotation)
            axisOfRotation[i] = r.axisOfRotation;
        rotation[i] = r.rotation;
        if (usesAngularVelocity)
            angularVelocity[i] = r.angularVelocity;
        size[i] = r.size;
        color[i] = r.color;
        randomSeed[i] = r.randomSeed;
        agePercent[i] = AgePercentFromLifetimes(r.lifetime, r.startLifetime);
        // A start lifetime of 0 gives infinity: the particle dies in its next step.
        invStartLifetime[i] = 1.0f / r.startLifetime;
        for (int k = 0; k < birthAccumulatorCount; ++k)
            birthAccumulator[k][i] = r.emitAccumulator[k];
    }
}

void ParticleSystemParticles::CopyToRecords(ParticleRecord* records, std::size_t n) const
{
    for (std::size_t i = 0; i < n; ++i)
    {
        ParticleRecord& r = records[i];
        r.position = position[i];
        r.velocity = velocity[i];
        r.animatedVelocity = animatedVelocity[i];
        if (usesAxisOfRotation)
            r.axisOfRotation = axisOfRotation[i];
        r.rotation = rotation[i];
        if (usesAngularVelocity)
            r.angularVelocity = angularVelocity[i];
        r.size = size[i];
        r.color = color[i];
        r.randomSeed = randomSeed[i];
        // Undoes the conversion made on the way in: age 25 with an inverse of 0.25 gives 0.75 /
        // 0.25 = 3 seconds left of 4. An infinite inverse gives 0 for both, so a start lifetime of
        // 0 survives the round trip.
        r.lifetime = (1.0f - agePercent[i] * 0.01f) / invStartLifetime[i];
        r.startLifetime = 1.0f / invStartLifetime[i];
        for (int k = 0; k < birthAccumulatorCount; ++k)
            r.emitAccumulator[k] = birthAccumulator[k][i];
    }
}

void ParticleRenderTempData::Swap(std::size_t i, std::size_t j)
{
    std::swap(color[i], color[j]);
    std::swap(size[i], size[j]);
    // Only sheetIndex may be null here; color and size must be set.
    if (sheetIndex != nullptr)
        std::swap(sheetIndex[i], sheetIndex[j]);
}
