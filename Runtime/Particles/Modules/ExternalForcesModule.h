// ExternalForcesModule: lets the scene's wind sources push the particles.
// Its serialized record; the wind capture and the update come with the
// external-forces work.
#pragma once

#include "Runtime/Particles/ParticleSystemModule.h"

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule() : ParticleSystemModule(false) {}

    // Scale of every wind force.
    float multiplier = 1.0f;

    static const char* GetTypeString() { return "ExternalForcesModule"; }
    // "enabled", "multiplier".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }
};
