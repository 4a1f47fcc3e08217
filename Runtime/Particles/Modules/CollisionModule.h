// CollisionModule: particles colliding with up to six planes or with the
// physics world. Its serialized record, its clamps and the voxel cache of
// surfaces world collision found. The per-step work (planes, the collision
// step) starts sub-emitters and kills particles, so its bodies live with the
// frame update (Runtime/Particles/System/ParticleCollision.cpp).
#pragma once

#include "Runtime/Base/Containers/ParticleCollisionCache.h"
#include "Runtime/Core/Transfer/TransferBitField.h"
#include "Runtime/Particles/Modules/ParticleObjectReference.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemMainState;
struct ParticleSystemState;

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

    // Main thread, at the start of each frame's update of the system: the
    // planes of the resolvable plane transforms, in the simulation space.
    static void PreparePlanes(const CollisionModule& module, const ParticleSystemMainState& main,
                              ParticleSystemState& state);
    static void ReleasePlanes(ParticleSystemState& state);
    // One step's collision of particles [first, count) that moved for dt:
    // find, resolve, record events. Runs in the system's job.
    void Update(ParticleSystem& system, ParticleSystemParticles& particles, std::size_t first, float dt);

    // Surfaces found by earlier world raycasts (quality 1 and 2); grows only.
    ParticleCollisionCache& GetVoxelCache() { return m_VoxelCache; }

private:
    ParticleCollisionCache m_VoxelCache;
    // A voxel size of 0 or less turns the cache off; said once per module.
    bool m_ReportedVoxelSize = false;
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
