// CollisionModule: particles colliding with up to six planes or with the
// physics world. Its serialized record and its clamps; the collision step,
// the voxel cache and the events come with the collision work.
#pragma once

#include "Runtime/Core/Transfer/TransferBitField.h"
#include "Runtime/Particles/Modules/ParticleObjectReference.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstdint>

class CollisionModule : public ParticleSystemModule
{
public:
    static constexpr int kMaxPlanes = 6;

    CollisionModule() : ParticleSystemModule(false) {}

    // 0 planes, 1 world.
    int type = 0;
    // Each plane passes through its transform's position, normal its up axis.
    TransformReference planes[kMaxPlanes];
    // Fraction of speed lost per collision, [0, 1].
    float dampen = 0.0f;
    // Factor on the reflected normal motion, [0, 2].
    float bounce = 1.0f;
    // Fraction of life lost per collision, [0, 1].
    float energyLossOnCollision = 0.0f;
    float minKillSpeed = 0.0f;
    // Distance kept from planes, at least 0.01.
    float particleRadius = 0.01f;
    // Layer mask of the world raycasts.
    std::uint32_t collidesWith = 0xFFFFFFFFu;
    // World quality: 0 high, 1 medium, 2 low.
    int quality = 0;
    float voxelSize = 0.5f;
    bool collisionMessages = false;

    static const char* GetTypeString() { return "CollisionModule"; }
    // "enabled", "type", "plane0".."plane5", "dampen", "bounce",
    // "energyLossOnCollision", "minKillSpeed", "particleRadius", alignment,
    // "collidesWith" (a "BitField" of version 2), "quality", alignment,
    // "voxelSize", "collisionMessages".
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // dampen into [0, 1], bounce into [0, 2], energyLossOnCollision into
    // [0, 1], particleRadius raised to 0.01.
    void Validate();
};

template <class TransferFunction> void CollisionModule::Transfer(TransferFunction& transfer)
{
    static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2",
                                                        "plane3", "plane4", "plane5"};
    TransferEnabled(transfer);
    transfer.Transfer(type, "type");
    for (int i = 0; i < kMaxPlanes; ++i)
        transfer.Transfer(planes[i], kPlaneNames[i]);
    transfer.Transfer(dampen, "dampen");
    transfer.Transfer(bounce, "bounce");
    transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
    transfer.Transfer(minKillSpeed, "minKillSpeed");
    transfer.Transfer(particleRadius, "particleRadius");
    transfer.Align();
    StoredBitField mask{collidesWith};
    transfer.Transfer(mask, "collidesWith");
    transfer.Transfer(quality, "quality");
    transfer.Align();
    transfer.Transfer(voxelSize, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
}
