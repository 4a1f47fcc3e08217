// The particle store: optional arrays, removal by moving the last particle,
// appends, borrowed blocks and the conversion to and from script records.
#include "Runtime/Particles/ParticleSystemParticles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// Particle i gets values derived from tag, so moved particles can be told apart.
void FillParticle(ParticleSystemParticles& particles, std::size_t i, float tag)
{
    // Position, velocity and animated velocity carry the tag in different components, so a mix-up
    // between these arrays shows as well as a wrong index.
    particles.position[i] = Vector3f(tag, 0.0f, 0.0f);
    particles.velocity[i] = Vector3f(0.0f, tag, 0.0f);
    particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, tag);
    particles.rotation[i] = tag;
    particles.size[i] = tag * 2.0f;
    // Tags must be whole numbers from 0 to 255: the casts here and for the seed drop fractions,
    // and converting a float outside the range of the byte is undefined.
    particles.color[i] = ColorRGBA32(std::uint8_t(tag), 0, 0, 255);
    particles.randomSeed[i] = std::uint32_t(tag) * 7u;
    particles.agePercent[i] = tag;
    // The added 1 keeps tag 0 from dividing by zero; tag 10 gives 1 / 11.
    particles.invStartLifetime[i] = 1.0f / (tag + 1.0f);
    // An optional array that was never enabled is empty, so writing to it without this test would
    // run out of bounds.
    if (particles.usesAngularVelocity)
        particles.angularVelocity[i] = -tag;
    if (particles.usesAxisOfRotation)
        particles.axisOfRotation[i] = Vector3f(tag, tag, tag);
    // The offset of 0.5 per array tells the accumulators apart: tag 5 stores 5 in the first and
    // 5.5 in the second.
    for (int k = 0; k < particles.birthAccumulatorCount; ++k)
        particles.birthAccumulator[k][i] = tag + 0.5f * float(k);
}

// Repeats the formulas of FillParticle, so the two must change together. Because both sides
// compute the same expressions, the floats can be compared exactly.
void ExpectParticle(const ParticleSystemParticles& particles, std::size_t i, float tag)
{
    SCOPED_TRACE(::testing::Message() << "particle " << i << " tagged " << tag);
    EXPECT_EQ(particles.position[i], Vector3f(tag, 0.0f, 0.0f));
    EXPECT_EQ(particles.velocity[i], Vector3f(0.0f, tag, 0.0f));
    EXPECT_EQ(particles.animatedVelocity[i], Vector3f(0.0f, 0.0f, tag));
    EXPECT_EQ(particles.rotation[i], tag);
    EXPECT_EQ(particles.size[i], tag * 2.0f);
    EXPECT_EQ(particles.color[i].r, std::uint8_t(tag));
    EXPECT_EQ(particles.randomSeed[i], std::uint32_t(tag) * 7u);
    EXPECT_EQ(particles.agePercent[i], tag);
    EXPECT_EQ(particles.invStartLifetime[i], 1.0f / (tag + 1.0f));
    if (particles.usesAngularVelocity)
    {
        EXPECT_EQ(particles.angularVelocity[i], -tag);
    }
    if (particles.usesAxisOfRotation)
    {
        EXPECT_EQ(particles.axisOfRotation[i], Vector3f(tag, tag, tag));
    }
    for (int k = 0; k < particles.birthAccumulatorCount; ++k)
        EXPECT_EQ(particles.birthAccumulator[k][i], tag + 0.5f * float(k));
}

// Optional arrays have to be enabled before this call, since FillParticle fills only those in use.
// The resize comes first because the fill writes by index and adds no entries.
void MakeParticles(ParticleSystemParticles& particles, std::size_t count, float firstTag)
{
    particles.Resize(count);
    for (std::size_t i = 0; i < count; ++i)
        FillParticle(particles, i, firstTag + float(i));
}

void EnableEverything(ParticleSystemParticles& particles)
{
    particles.EnableAxisOfRotation();
    particles.EnableAngularVelocity();
    particles.SetBirthAccumulatorCount(2);
}

// Lifetime and start lifetime are parameters because the store keeps them in another form, as a
// percentage of age and an inverse. The other fields get fixed values that differ between fields
// of the same type, so crossed fields show up.
ParticleRecord MakeRecord(float lifetime, float startLifetime)
{
    ParticleRecord r{};
    r.position = Vector3f(1.0f, 2.0f, 3.0f);
    r.velocity = Vector3f(4.0f, 5.0f, 6.0f);
    r.animatedVelocity = Vector3f(7.0f, 8.0f, 9.0f);
    r.axisOfRotation = Vector3f(0.0f, 0.0f, 1.0f);
    r.rotation = 0.25f;
    r.angularVelocity = 3.0f;
    r.size = 1.5f;
    r.color = ColorRGBA32(10, 20, 30, 40);
    r.randomSeed = 0xDEADBEEFu;
    r.lifetime = lifetime;
    r.startLifetime = startLifetime;
    r.emitAccumulator[0] = 0.125f;
    r.emitAccumulator[1] = 0.75f;
    return r;
}
} // namespace

TEST(ParticleSystemParticles, RemovingParticleZeroOfThreeMovesTheLastIntoItsSlot)
{
    ParticleSystemParticles particles;
    EnableEverything(particles);
    MakeParticles(particles, 3, 10.0f);
    // The tags 10, 11, 12 become 12, 11, 12, and the resize then cuts off the spare copy. The move
    // must come first, while the last particle still exists. Removal this way does not keep the
    // order of the particles.
    particles.MoveParticle(0, particles.GetCount() - 1);
    particles.Resize(2);
    ExpectParticle(particles, 0, 12.0f);
    ExpectParticle(particles, 1, 11.0f);

    particles.Swap(0, 1);
    ExpectParticle(particles, 0, 11.0f);
    ExpectParticle(particles, 1, 12.0f);
}

TEST(ParticleSystemParticles, OptionalArraysFollowTheParticleCount)
{
    ParticleSystemParticles particles;
    MakeParticles(particles, 5, 0.0f);
    EXPECT_TRUE(particles.axisOfRotation.empty());
    EXPECT_TRUE(particles.angularVelocity.empty());

    // Enabling on a store that already has particles must size the array to their count at once
    // and give each the default axis, straight up along y.
    particles.EnableAxisOfRotation();
    ASSERT_EQ(particles.axisOfRotation.size(), 5u);
    for (const Vector3f& axis : particles.axisOfRotation)
        EXPECT_EQ(axis, Vector3f(0.0f, 1.0f, 0.0f));
    particles.EnableAngularVelocity();
    ASSERT_EQ(particles.angularVelocity.size(), 5u);
    EXPECT_EQ(particles.angularVelocity[4], 0.0f);

    // Raising the accumulators from 1 to 2 zeroes only the second.
    particles.SetBirthAccumulatorCount(1);
    // A mark in the first accumulator, which would be lost if raising the count cleared the arrays
    // already in use.
    particles.birthAccumulator[0][3] = 9.0f;
    particles.SetBirthAccumulatorCount(2);
    EXPECT_EQ(particles.birthAccumulator[0][3], 9.0f);
    EXPECT_EQ(particles.birthAccumulator[1][3], 0.0f);
    // Lowering keeps the data; raising again zeroes it.
    particles.birthAccumulator[1][3] = 4.0f;
    // Both arrays keep their contents at a count of 0. Raising to 1 clears the first, so its 9
    // becomes 0, while the second stays out of use and still holds the 4.
    particles.SetBirthAccumulatorCount(0);
    EXPECT_EQ(particles.birthAccumulatorCount, 0);
    particles.SetBirthAccumulatorCount(1);
    EXPECT_EQ(particles.birthAccumulator[0][3], 0.0f);
    EXPECT_EQ(particles.birthAccumulator[1][3], 4.0f);

    // Resize and Reserve reach the arrays in use only.
    particles.Resize(8);
    particles.Reserve(100);
    EXPECT_EQ(particles.axisOfRotation.size(), 8u);
    EXPECT_EQ(particles.birthAccumulator[0].size(), 8u);
    // The count is 1 here, so the second accumulator keeps its five entries while the store grows
    // to eight. Its size therefore says nothing about the number of particles; only
    // birthAccumulatorCount tells which arrays are in use.
    EXPECT_EQ(particles.birthAccumulator[1].size(), 5u);
    EXPECT_GE(particles.invStartLifetime.capacity(), 100u);
    EXPECT_LT(particles.birthAccumulator[1].capacity(), 100u);
}

TEST(ParticleSystemParticles, CollisionEventsAreReleasedWhenSwitchedOff)
{
    ParticleSystemParticles particles;
    EXPECT_FALSE(particles.GetUsesCollisionEvents());
    particles.SetUsesCollisionEvents(true);
    particles.collisionEvents.events[0].push_back(CollisionEventRecord{});
    particles.collisionEvents.events[1].push_back(CollisionEventRecord{});
    // Switching on again while already on must not drop the events recorded so far.
    particles.SetUsesCollisionEvents(true);
    EXPECT_EQ(particles.collisionEvents.events[0].size(), 1u);
    particles.SetUsesCollisionEvents(false);
    // Capacity is checked instead of size, because a plain clear would empty the vectors but hold
    // on to their memory.
    EXPECT_EQ(particles.collisionEvents.events[0].capacity(), 0u);
    EXPECT_EQ(particles.collisionEvents.events[1].capacity(), 0u);
    EXPECT_FALSE(particles.GetUsesCollisionEvents());
}

TEST(ParticleSystemParticles, AppendFromCopiesWhatIsAskedFor)
{
    ParticleSystemParticles source;
    EnableEverything(source);
    MakeParticles(source, 2, 20.0f);

    ParticleSystemParticles target;
    EnableEverything(target);
    MakeParticles(target, 1, 1.0f);
    // AppendFrom writes into room that is already there, starting at the given index, so the
    // caller resizes first: 1 kept + 2 appended = 3.
    target.Resize(3);
    target.AppendFrom(source, 1, true, true);
    ExpectParticle(target, 0, 1.0f);
    ExpectParticle(target, 1, 20.0f);
    ExpectParticle(target, 2, 21.0f);

    // Without the axis and accumulators those stay as they were.
    ParticleSystemParticles other;
    EnableEverything(other);
    MakeParticles(other, 2, 5.0f);
    // Starting at 0 overwrites both particles. Position and angular velocity come from the source
    // (tag 21 for particle 1), while the axis keeps tag 6 and the second accumulator of particle 0
    // keeps 5 + 0.5 = 5.5.
    other.AppendFrom(source, 0, false, false);
    EXPECT_EQ(other.position[1], source.position[1]);
    EXPECT_EQ(other.angularVelocity[1], source.angularVelocity[1]);
    EXPECT_EQ(other.axisOfRotation[1], Vector3f(6.0f, 6.0f, 6.0f));
    EXPECT_EQ(other.birthAccumulator[1][0], 5.5f);
}

// An array the source no longer keeps in use may hold more entries than it
// has particles; the append copies particles, not whatever the array holds
// (the address sanitizer build catches a write past the target).
TEST(ParticleSystemParticles, AppendFromCopiesOnlyTheSourceParticles)
{
    ParticleSystemParticles source;
    source.SetBirthAccumulatorCount(2);
    MakeParticles(source, 5, 0.0f);
    // The order matters: with the count lowered first, the resize to 2 skips the second
    // accumulator, which stays at five entries. Copying by array size would then write five values
    // into a target with room for two.
    source.SetBirthAccumulatorCount(1);
    source.Resize(2);
    ASSERT_EQ(source.birthAccumulator[1].size(), 5u);

    ParticleSystemParticles target;
    target.SetBirthAccumulatorCount(2);
    target.Resize(2);
    target.AppendFrom(source, 0, false, true);
    EXPECT_EQ(target.birthAccumulator[0][1], 1.0f);
    // The value 1 + 0.5 shows that the second accumulator is copied too, although the source no
    // longer counts it as in use.
    EXPECT_EQ(target.birthAccumulator[1][1], 1.5f);
    EXPECT_EQ(target.GetCount(), 2u);
}

TEST(ParticleSystemParticles, ExternalBufferIsLaidOutInOrderAndNeverFreed)
{
    ParticleSystemParticles particles;
    EnableEverything(particles);
    constexpr std::size_t kCount = 4;
    std::vector<std::uint8_t> block(kCount * ParticleSystemParticles::GetMaxBytesPerParticle());
    // The optional arrays are enabled beforehand because the flags decide which arrays get a place
    // in the block. The particle count comes from this call, with no resize.
    particles.UseExternalBuffer(block.data(), kCount);
    const std::uint8_t* base = block.data();
    // Each array holds all its particles before the next one begins, so an offset is the bytes per
    // particle of the arrays before it, times the count. Vectors take 12 bytes and the other
    // fields 4: rotation follows three vectors, at 36 * 4 = 144.
    const struct
    {
        const void* array;
        std::size_t offset;
    } expected[] = {
        {particles.position.data(), 0},
        {particles.velocity.data(), 12 * kCount},
        {particles.animatedVelocity.data(), 24 * kCount},
        {particles.rotation.data(), 36 * kCount},
        {particles.angularVelocity.data(), 40 * kCount},
        {particles.size.data(), 44 * kCount},
        {particles.color.data(), 48 * kCount},
        {particles.randomSeed.data(), 52 * kCount},
        {particles.agePercent.data(), 56 * kCount},
        {particles.invStartLifetime.data(), 60 * kCount},
        {particles.axisOfRotation.data(), 64 * kCount},
        {particles.birthAccumulator[0].data(), 76 * kCount},
        {particles.birthAccumulator[1].data(), 80 * kCount},
    };
    for (const auto& e : expected)
        EXPECT_EQ(static_cast<const std::uint8_t*>(e.array), base + e.offset) << e.offset;
    EXPECT_EQ(particles.GetCount(), kCount);
    EXPECT_FALSE(particles.position.owns_data());

    // Without the optional arrays the words follow each other directly.
    ParticleSystemParticles plain;
    // With no angular velocity array in between, size moves up from 44 to 40 bytes per particle,
    // which is byte 160 instead of 176.
    plain.UseExternalBuffer(block.data(), kCount);
    EXPECT_EQ(static_cast<const std::uint8_t*>(static_cast<const void*>(plain.size.data())),
              base + 40 * kCount);
    EXPECT_TRUE(plain.axisOfRotation.empty());
    // The stores end here without freeing the block (the sanitizer build checks).
}

TEST(ParticleSystemParticles, RecordsRoundTripThroughTheArrays)
{
    ParticleSystemParticles particles;
    EnableEverything(particles);
    const ParticleRecord record = MakeRecord(2.0f, 4.0f);
    particles.Resize(1);
    particles.CopyFromRecords(&record, 1);
    // With 2 of 4 seconds left, half the life is over, so the age is 50 percent and the inverse is
    // 1 / 4.
    EXPECT_EQ(particles.agePercent[0], 50.0f);
    EXPECT_EQ(particles.invStartLifetime[0], 0.25f);
    EXPECT_EQ(particles.animatedVelocity[0], record.animatedVelocity);
    EXPECT_EQ(particles.birthAccumulator[1][0], 0.75f);

    ParticleRecord back{};
    particles.CopyToRecords(&back, 1);
    // The way back inverts 0.25 to 4 and takes the remaining half of it, 2. The record starts
    // zeroed, so the values can only come from the store.
    EXPECT_FLOAT_EQ(back.lifetime, 2.0f);
    EXPECT_FLOAT_EQ(back.startLifetime, 4.0f);
    EXPECT_EQ(back.position, record.position);
    EXPECT_EQ(back.axisOfRotation, record.axisOfRotation);
    EXPECT_EQ(back.angularVelocity, 3.0f);
    EXPECT_EQ(back.color, record.color);
    EXPECT_EQ(back.randomSeed, record.randomSeed);
    EXPECT_EQ(back.emitAccumulator[0], 0.125f);

    // A start lifetime of 0: age 0, an infinite inverse (dies next step).
    const ParticleRecord instant = MakeRecord(1.0f, 0.0f);
    particles.CopyFromRecords(&instant, 1);
    // No finite percentage follows from a division by a start lifetime of 0, so the age is set to
    // 0 while the inverse stays infinite.
    EXPECT_EQ(particles.agePercent[0], 0.0f);
    EXPECT_TRUE(std::isinf(particles.invStartLifetime[0]));

    // A store without angular velocities leaves that field of the records alone.
    ParticleSystemParticles plain;
    plain.Resize(1);
    plain.CopyFromRecords(&record, 1);
    ParticleRecord untouched = MakeRecord(0.0f, 1.0f);
    // A marker value that no record here supplies. The lifetime changing from 0 to 2 proves that
    // the record was written while this field was left alone.
    untouched.angularVelocity = -77.0f;
    plain.CopyToRecords(&untouched, 1);
    EXPECT_EQ(untouched.angularVelocity, -77.0f);
    EXPECT_FLOAT_EQ(untouched.lifetime, 2.0f);
}

TEST(ParticleSystemParticles, AddParticleStartsWithoutAnimatedVelocityOrCarry)
{
    ParticleSystemParticles particles;
    EnableEverything(particles);
    // Seventy particles do not fit in 64 places, so the adds have to pass a growth step, and the
    // last particle is checked after it.
    for (int i = 0; i < 70; ++i)
        particles.AddParticle(MakeRecord(1.0f, 4.0f));
    ASSERT_EQ(particles.GetCount(), 70u);
    // With 1 of 4 seconds left, three quarters of the life is over.
    EXPECT_EQ(particles.agePercent[69], 75.0f);
    EXPECT_EQ(particles.invStartLifetime[69], 0.25f);
    // The record carries (7, 8, 9) here and 0.125 and 0.75 in its accumulators, so the zeros show
    // that adding resets them, whereas CopyFromRecords keeps them.
    EXPECT_EQ(particles.animatedVelocity[69], Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(particles.angularVelocity[69], 3.0f);
    EXPECT_EQ(particles.axisOfRotation[69], Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(particles.birthAccumulator[0][69], 0.0f);
    EXPECT_EQ(particles.birthAccumulator[1][69], 0.0f);
    // Room grows by doubling, not one particle at a time.
    EXPECT_EQ(particles.position.capacity(), 128u);
}

TEST(ParticleRenderTempData, ClearAndSwap)
{
    ColorRGBA32 colors[2] = {ColorRGBA32(1, 1, 1), ColorRGBA32(2, 2, 2)};
    float sizes[2] = {1.0f, 2.0f};
    float sheet[2] = {0.25f, 0.5f};
    ParticleRenderTempData data;
    data.color = colors;
    data.size = sizes;
    data.count = 2;
    // The sheet index is not set yet, so this swap must work without that array.
    data.Swap(0, 1);
    EXPECT_EQ(colors[0], ColorRGBA32(2, 2, 2));
    EXPECT_EQ(sizes[0], 2.0f);
    // The second swap puts colors and sizes back in their first order, while the sheet values,
    // swapped for the first time, trade places.
    data.sheetIndex = sheet;
    data.Swap(0, 1);
    EXPECT_EQ(sheet[0], 0.5f);
    EXPECT_EQ(colors[0], ColorRGBA32(1, 1, 1));
    // The data only points at the caller's arrays: swaps change them in place, and clearing drops
    // the pointers and the count without freeing anything.
    data.Clear();
    EXPECT_EQ(data.color, nullptr);
    EXPECT_EQ(data.size, nullptr);
    EXPECT_EQ(data.sheetIndex, nullptr);
    EXPECT_EQ(data.count, 0u);
}
