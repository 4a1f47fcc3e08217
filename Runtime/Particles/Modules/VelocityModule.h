// VelocityModule: an extra velocity over each particle's life, added to the
// animated velocity of the step. Its serialized record; the update, the
// fast-forward and the bounds come with the velocity work.
#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule() : ParticleSystemModule(false) {}

    // Units per second over the normalised age.
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    // World axes (true) or the system's local axes.
    bool inWorldSpace = false;

    static const char* GetTypeString() { return "VelocityModule"; }
    // "enabled", "x", "y", "z", "inWorldSpace", alignment.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferModuleValue(transfer, x, "x", GetTypeString());
        TransferModuleValue(transfer, y, "y", GetTypeString());
        TransferModuleValue(transfer, z, "z", GetTypeString());
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
    }
};
