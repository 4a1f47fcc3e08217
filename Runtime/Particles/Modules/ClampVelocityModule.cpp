#include "Runtime/Particles/Modules/ClampVelocityModule.h"

#include "Runtime/Particles/ParticleSettingLimits.h"

void ClampVelocityModule::Validate()
{
    dampen = ClampParticleSetting(dampen, 0.0f, 1.0f);
    for (MinMaxCurve* limit : {&x, &y, &z, &magnitude})
    {
        limit->scalar = RaiseParticleSetting(limit->scalar, 0.0f);
        limit->BuildPolynomials();
    }
}
