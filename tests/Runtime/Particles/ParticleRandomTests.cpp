// The particle generator against its documented state and first draws, and
// the stateless draw against the generator it stands in for.
#include "Runtime/Particles/ParticleRandom.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(ParticleRandom, SeedZeroGivesTheDocumentedStateAndDraws)
{
    ParticleRandom random(0);
    EXPECT_EQ(random.x, 0u);
    EXPECT_EQ(random.y, 1u);
    EXPECT_EQ(random.z, 0x6C078966u);
    EXPECT_EQ(random.w, 0x714ACB3Fu);

    const std::uint32_t first = random.Get();
    const std::uint32_t second = random.Get();
    EXPECT_EQ(first, 0x714AC516u);
    EXPECT_EQ(second, 0x714AC336u);
    EXPECT_FLOAT_EQ(ParticleRandom::ToFloat(first), 0.5841396f);
    EXPECT_FLOAT_EQ(ParticleRandom::ToFloat(second), 0.5840824f);

    // Reseeding starts the sequence again.
    random.SetSeed(0);
    EXPECT_EQ(random.Get(), first);
}

TEST(ParticleRandom, FloatDrawsCoverZeroToOneInclusive)
{
    EXPECT_EQ(ParticleRandom::ToFloat(0u), 0.0f);
    EXPECT_EQ(ParticleRandom::ToFloat(0x7FFFFFu), 1.0f);
    // Only the low 23 bits count.
    EXPECT_EQ(ParticleRandom::ToFloat(0xFF800000u), 0.0f);
}

TEST(ParticleRandom, RandomFromSeedIsTheFirstDrawOfThatSeed)
{
    const struct
    {
        std::uint32_t seed;
        float expected;
    } cases[] = {{0u, 0.5841396f}, {1u, 0.9996847f}, {4920u, 0.8452533f}};
    for (const auto& c : cases)
    {
        ParticleRandom random(c.seed);
        EXPECT_EQ(RandomFromSeed(c.seed), random.GetFloat()) << c.seed;
        EXPECT_FLOAT_EQ(RandomFromSeed(c.seed), c.expected) << c.seed;
    }
    // Seeds from all over the range, offsets added as the modules do.
    for (std::uint32_t seed : {0xFFFFFFFFu, 0x80000000u, 12345u + 0xE0FBD834u, 7u - 1767223837u})
    {
        ParticleRandom random(seed);
        EXPECT_EQ(RandomWordFromSeed(seed), random.Get()) << seed;
    }
}
