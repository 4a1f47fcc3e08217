// ForceModule: an acceleration over each particle's life, optionally with
// fresh random factors every step. Its serialized record; the update, the
// fast-forward and the bounds come with the force work.
#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ForceModule : public ParticleSystemModule
{
public:
    ForceModule() : ParticleSystemModule(false) {}

    // Units per second squared over the normalised age.
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;
    // Not serialized; seeded with 0 once and never reseeded, used only with
    // randomizePerFrame.
    ParticleRandom random;

    static const char* GetTypeString() { return "ForceModule"; }
    // "enabled", "x", "y", "z", "inWorldSpace", "randomizePerFrame", alignment.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferModuleValue(transfer, x, "x", GetTypeString());
        TransferModuleValue(transfer, y, "y", GetTypeString());
        TransferModuleValue(transfer, z, "z", GetTypeString());
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Transfer(randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }
};
