#include "Runtime/Particles/Modules/ShapeModule.h"

#include "Runtime/Particles/ParticleSettingLimits.h"

void ShapeModule::Validate()
{
    type = ClampParticleSetting(type, kParticleShapeSphere, kParticleShapeSingleSidedEdge);
    placementMode = ClampParticleSetting(placementMode, 0, 2);
    angle = ClampParticleSetting(angle, 0.0f, 90.0f);
    radius = RaiseParticleSetting(radius, 0.01f);
    length = RaiseParticleSetting(length, 0.0f);
    boxX = RaiseParticleSetting(boxX, 0.0f);
    boxY = RaiseParticleSetting(boxY, 0.0f);
    boxZ = RaiseParticleSetting(boxZ, 0.0f);
    arc = ClampParticleSetting(arc, 0.0f, 360.0f);
}
