// The scene's filter shader. It runs on the job threads while the main
// thread waits in the step; nothing it reads (the layer matrix, the
// colliders' ignore lists) changes meanwhile, so it takes no lock.
//
// Filter data words: word0 bits 0-7 the layer, bits 8 and up the pair flags
// the collider's scripts ask for; word1 and word3 the collider's address;
// word2 the actor kind (1 static, 2 dynamic, 4 continuous, 8 continuous
// dynamic, 0x10 collisions disabled).
#include "Runtime/Physics/Manager/PhysicsManager.h"

namespace
{
constexpr physx::PxU32 kCollisionsDisabledBit = 0x10;
constexpr physx::PxU32 kLayerBits = 0xFF;
constexpr physx::PxU32 kContinuousPairMask = 0x3FF3;
} // namespace

physx::PxFilterFlags PhysicsFilterShader(physx::PxFilterObjectAttributes attributes0,
                                         physx::PxFilterData filterData0,
                                         physx::PxFilterObjectAttributes attributes1,
                                         physx::PxFilterData filterData1, physx::PxPairFlags& pairFlags,
                                         const void*, physx::PxU32)
{
    const PhysicsManager* manager = GetPhysicsManager();
    const bool ignoreLayers =
        manager != nullptr && manager->GetIgnoreLayerCollision(static_cast<int>(filterData0.word0 & kLayerBits),
                                                               static_cast<int>(filterData1.word0 & kLayerBits));
    const bool ignorePair = PhysicsManager::IsColliderPairIgnored(filterData0, filterData1);
    if ((filterData0.word2 & kCollisionsDisabledBit) != 0 || ignoreLayers || ignorePair ||
        (filterData1.word2 & kCollisionsDisabledBit) != 0)
        return physx::PxFilterFlag::eSUPPRESS;

    const physx::PxU16 requested = static_cast<physx::PxU16>((filterData0.word0 | filterData1.word0) >> 8);
    const bool trigger = ((attributes0 | attributes1) & physx::PxFilterObjectFlag::eTRIGGER) != 0;
    pairFlags = physx::PxPairFlags(requested);
    if (!trigger)
        pairFlags |= physx::PxPairFlag::eSOLVE_CONTACT | physx::PxPairFlag::eDETECT_DISCRETE_CONTACT;
    else
        pairFlags |= physx::PxPairFlag::eNOTIFY_TOUCH_FOUND | physx::PxPairFlag::eNOTIFY_TOUCH_LOST;

    // One side asks for continuous detection (4) against a static actor (1),
    // or for continuous dynamic detection (8) against a dynamic actor (2).
    const physx::PxU32 continuous =
        ((filterData0.word2 & (filterData1.word2 >> 2)) | (filterData1.word2 & (filterData0.word2 >> 2))) &
        kContinuousPairMask;
    if (continuous != 0)
        pairFlags |= physx::PxPairFlag::eSOLVE_CONTACT | physx::PxPairFlag::eDETECT_CCD_CONTACT;
    return physx::PxFilterFlag::eDEFAULT;
}
