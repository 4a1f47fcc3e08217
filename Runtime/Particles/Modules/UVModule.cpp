#include "Runtime/Particles/Modules/UVModule.h"

#include "Runtime/Particles/ParticleSettingLimits.h"

#include <cmath>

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
    rowIndex = ClampParticleSetting(rowIndex, 0, tilesY - 1);
    frameOverTime.scalar = ClampParticleSetting(frameOverTime.scalar, 0.0f, 1.0f);
    frameOverTime.BuildPolynomials();
}
