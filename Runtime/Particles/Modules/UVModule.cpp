/*
 * Repairs the sheet settings and turns each particle's age into a position in the texture sheet, a
 * fraction that starts at 0. Update divides by the tile counts and takes rowIndex as it stands, so
 * it relies on Validate having run on the settings. Results go to the caller's sheetPositions, at
 * the particle's own index.
 */
#include "Runtime/Particles/Modules/UVModule.h"

#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSettingLimits.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Added to a particle's seed (modulo 2^32) for the frame curve's factor and
// for the random row.
constexpr std::uint32_t kUVFrameSeedOffset = 0x13740583u;
constexpr std::uint32_t kUVRowSeedOffset = 0xAF502044u;
} // namespace

void UVModule::Validate()
{
    animationType = ClampParticleSetting(animationType, 0, 1);
    if (tilesX <= 1)
        tilesX = 1;
    if (tilesY <= 1)
        tilesY = 1;
    const float wholeCycles = std::trunc(cycles);
    // A cycle count that is not a number runs the animation once.
    cycles = wholeCycles >= 2.0f ? wholeCycles : 1.0f;
    // Needs the repaired tilesY: a 0 left in it would put the upper limit at -1, below the lower
    // one.
    rowIndex = ClampParticleSetting(rowIndex, 0, tilesY - 1);
    frameOverTime.scalar = ClampParticleSetting(frameOverTime.scalar, 0.0f, 1.0f);
    frameOverTime.BuildPolynomials();
}

void UVModule::Update(const ParticleSystemParticles& particles, float* sheetPositions, std::size_t first,
                      std::size_t end)
{
    // One row's share of the sheet, 1 / tilesY: a sheet 4 wide and 2 high gives 0.125 * 4 = 0.5,
    // so rowIndex 1 starts at 0.5.
    const float rowHeight = (1.0f / float(tilesX * tilesY)) * float(tilesX);
    const float fixedRowStart = rowHeight * std::floor(float(tilesY) * (rowHeight * float(rowIndex)));
    for (std::size_t i = first; i < end; ++i)
    {
        const std::uint32_t seed = particles.randomSeed[i];
        const float w = frameOverTime.Evaluate(particles.agePercent[i] * 0.01f,
                                               RandomFromSeed(seed + kUVFrameSeedOffset));
        const float c = cycles * w;
        // Keeps the fraction, so the animation restarts with each cycle: 3 cycles at w = 0.5 give
        // c = 1.5 and v = 0.5.
        const float v = c - std::floor(c);
        if (animationType == 0)
        {
            sheetPositions[i] = v;
        }
        else if (animationType == 1)
        {
            if (!randomRow)
            {
                // Blends from the row's start to its end: start 0.5, height 0.5 and v = 0.25 give
                // 0.25 + 0.375 = 0.625.
                sheetPositions[i] = (fixedRowStart + rowHeight) * v + fixedRowStart * (1.0f - v);
                continue;
            }
            // A row factor of exactly 1 would pick the row past the last.
            const float row = std::min(std::floor(float(tilesY) * RandomFromSeed(seed + kUVRowSeedOffset)),
                                       float(tilesY - 1));
            const float rowStart = rowHeight * row;
            sheetPositions[i] = (1.0f - v) * rowStart + v * (rowStart + rowHeight);
        }
    }
}
