// The particle systems' random sources: ParticleRandom, the xorshift128
// generator a module keeps for the start values and shape samples it draws,
// and RandomFromSeed, the stateless draw from a particle's seed that keeps a
// particle's per-property factors fixed for its whole life. A generator
// belongs to one module and is used by one thread at a time.
#pragma once

#include <bit>
#include <cstdint>

// 1 / 8388607 rounded: 23 random bits times it give [0, 1] with 1 included.
inline constexpr float kParticleRandomFloatScale = std::bit_cast<float>(0x34000001u);

class ParticleRandom
{
public:
    explicit ParticleRandom(std::uint32_t seed = 0) { SetSeed(seed); }

    // Each word is the previous one times 1812433253 plus 1 (modulo 2^32),
    // starting from the seed: seed 0 gives (0, 1, 0x6C078966, 0x714ACB3F).
    void SetSeed(std::uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    // One xorshift128 step; the new w.
    std::uint32_t Get()
    {
        const std::uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    float GetFloat() { return ToFloat(Get()); }

    // The low 23 bits of a draw as a float in [0, 1].
    static float ToFloat(std::uint32_t bits)
    {
        return float(bits & 0x7FFFFFu) * kParticleRandomFloatScale;
    }

    std::uint32_t x, y, z, w;
};

// The first output of a generator seeded with seed, without building one: only
// the first and last words of the seeded state take part in the first step.
inline std::uint32_t RandomWordFromSeed(std::uint32_t seed)
{
    const std::uint32_t w = seed * 1790253981u + 1900727103u;
    const std::uint32_t t = seed ^ (seed << 11);
    return w ^ (w >> 19) ^ t ^ (t >> 8);
}

// The first float draw of a generator seeded with seed. Each per-particle
// property adds its own offset to the particle's seed (modulo 2^32) first.
inline float RandomFromSeed(std::uint32_t seed)
{
    return ParticleRandom::ToFloat(RandomWordFromSeed(seed));
}
