// SubModule: the particle systems that a system's particles start when they
// are born, collide and die, two of each kind. Its serialized record; the
// triggers and requests come with the sub-emitter work.
#pragma once

#include "Runtime/Particles/Modules/ParticleObjectReference.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class SubModule : public ParticleSystemModule
{
public:
    SubModule() : ParticleSystemModule(false) {}

    ParticleSystemReference subEmitterBirth;
    ParticleSystemReference subEmitterBirth1;
    ParticleSystemReference subEmitterCollision;
    ParticleSystemReference subEmitterCollision1;
    ParticleSystemReference subEmitterDeath;
    ParticleSystemReference subEmitterDeath1;

    static const char* GetTypeString() { return "SubModule"; }
    // "enabled", then the six references in this order, each a
    // "PPtr<ParticleSystem>".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(subEmitterBirth, "subEmitterBirth");
        transfer.Transfer(subEmitterBirth1, "subEmitterBirth1");
        transfer.Transfer(subEmitterCollision, "subEmitterCollision");
        transfer.Transfer(subEmitterCollision1, "subEmitterCollision1");
        transfer.Transfer(subEmitterDeath, "subEmitterDeath");
        transfer.Transfer(subEmitterDeath1, "subEmitterDeath1");
    }
};
