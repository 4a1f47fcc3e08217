// Everything a scene is created from. PxPhysics::createScene refuses a
// descriptor without filter shader or CPU dispatcher, or with a field out of
// range (invalid-parameter report).
#pragma once

#include "Platform/PhysX/PxFiltering.h"
#include "Platform/PhysX/PxTolerancesScale.h"
#include "Platform/PhysX/foundation/PxFlags.h"
#include "Platform/PhysX/foundation/PxVec3.h"

namespace physx
{
class PxBroadPhaseCallback;
class PxCCDContactModifyCallback;
class PxContactModifyCallback;
class PxCpuDispatcher;
class PxGpuDispatcher;
class PxSimulationEventCallback;
class PxSimulationFilterCallback;
class PxSpuDispatcher;

struct PxSceneFlag
{
    enum Enum
    {
        // Continuous detection for bodies with eENABLE_CCD in pairs that ask
        // for it.
        eENABLE_CCD = 1 << 2,
        eADAPTIVE_FORCE = 1 << 4,
    };
};
typedef PxFlags<PxSceneFlag::Enum, PxU16> PxSceneFlags;
PX_FLAGS_OPERATORS(PxSceneFlag::Enum, PxU16)

struct PxFrictionType
{
    enum Enum
    {
        ePATCH = 0,
        eONE_DIRECTIONAL = 1,
        eTWO_DIRECTIONAL = 2,
    };
};

struct PxBroadPhaseType
{
    enum Enum
    {
        eSAP = 0,
        eMBP = 1,
    };
};

struct PxPruningStructure
{
    enum Enum
    {
        eNONE = 0,
        eDYNAMIC_AABB_TREE = 1,
        eSTATIC_AABB_TREE = 2,
    };
};

// Expected scene sizes (0: no expectation).
class PxSceneLimits
{
public:
    PxSceneLimits()
        : maxNbActors(0), maxNbBodies(0), maxNbStaticShapes(0), maxNbDynamicShapes(0),
          maxNbAggregates(0), maxNbConstraints(0), maxNbRegions(0), maxNbObjectsPerRegion(0)
    {
    }

    PxU32 maxNbActors;
    PxU32 maxNbBodies;
    PxU32 maxNbStaticShapes;
    PxU32 maxNbDynamicShapes;
    PxU32 maxNbAggregates;
    PxU32 maxNbConstraints;
    PxU32 maxNbRegions;
    PxU32 maxNbObjectsPerRegion;
};

class PxSceneDesc
{
public:
    // Defaults derived from the scale; filterShader and cpuDispatcher must
    // still be set.
    explicit PxSceneDesc(const PxTolerancesScale& scale);

    // What createScene checks.
    bool isValid() const;

    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback;
    PxContactModifyCallback* contactModifyCallback;
    PxCCDContactModifyCallback* ccdContactModifyCallback;
    // Copied by createScene and passed to every filter shader call.
    const void* filterShaderData;
    PxU32 filterShaderDataSize;
    PxSimulationFilterShader filterShader;
    PxSimulationFilterCallback* filterCallback;
    PxBroadPhaseType::Enum broadPhaseType;
    PxBroadPhaseCallback* broadPhaseCallback;
    PxSceneLimits limits;
    PxReal meshContactMargin;
    PxFrictionType::Enum frictionType;
    PxReal contactCorrelationDistance;
    // Relative normal speed below which contacts do not bounce.
    PxReal bounceThresholdVelocity;
    PxReal frictionOffsetThreshold;
    PxSceneFlags flags;
    PxCpuDispatcher* cpuDispatcher;
    PxGpuDispatcher* gpuDispatcher;
    PxSpuDispatcher* spuDispatcher;
    PxPruningStructure::Enum staticStructure;
    PxPruningStructure::Enum dynamicStructure;
    PxU32 dynamicTreeRebuildRateHint;
    void* userData;
    PxU32 solverBatchSize;
    PxU32 nbContactDataBlocks;
    PxU32 maxNbContactDataBlocks;
    PxU32 contactReportStreamBufferSize;
    PxU32 ccdMaxPasses;
    // The wake counter of a body that moves, or is woken (seconds).
    PxReal wakeCounterResetValue;
};
} // namespace physx
