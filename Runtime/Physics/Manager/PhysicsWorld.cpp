// Start-up, scene (re)creation and shut-down of the physics library, and the
// player-loop hooks that drive the manager. Main thread.
#include "Runtime/Physics/Manager/PhysicsWorld.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "Runtime/Physics/Manager/ControllerManager.h"
#include "Runtime/Physics/Manager/PhysXRaycast.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/PhysXHost/NovodexAllocator.h"
#include "Runtime/Physics/PhysXHost/ErrorStream.h"
#include "Runtime/Physics/PhysXHost/PhysXHostObjects.h"
#include "Runtime/Physics/PhysXHost/PhysxJobDispatcher.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"

using physx::PxScene;

namespace
{
// Holds the PhysX objects in one file-wide record and builds and releases them in order of
// dependency. InitializePhysics makes foundation, physics, cooking and main scene, then installs
// the player-loop hooks; CleanupPhysics removes the hooks first and releases the foundation last.
// The main scene is replaced after a scene unload if it holds no rigid actors, and the cloth scene
// is made on demand and released with it. Scene pointers from the getters therefore must not be
// kept across an unload, and a null pointer means that the stage is absent.
struct PhysicsWorldGlobals
{
    physx::PxFoundation* foundation = nullptr;
    physx::PxPhysics* physics = nullptr;
    physx::PxCooking* cooking = nullptr;
    PxScene* scene = nullptr;
    PxScene* clothScene = nullptr;
};
PhysicsWorldGlobals s_PhysicsWorld;
// CleanupPhysics raises this once PxPhysics is released. Creating or releasing a scene does not
// touch it here, so an unchanged value does not prove that a scene pointer is still good.
unsigned s_PhysicsWorldGeneration = 0;

void ReportPhysicsWorldError(const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
}

// The hooks look the manager up on each call, so they do nothing while there is none.
void PhysicsFixedUpdateHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->FixedUpdate();
}

void PhysicsFirstFixedStepHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ResetInterpolatedTransforms();
}

void PhysicsAfterFixedStepsHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->Interpolate();
}

void PhysicsClothUpdateHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->UpdateCloth();
}

// The argument is ignored: the unload of any scene leads to the check for an empty physics scene.
void ResetPhysicsSceneAfterUnload(int)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        ResetPhysicsSceneIfEmpty(*manager);
}

// The descriptor both scenes share; the cloth scene changes three fields.
physx::PxSceneDesc MakeEngineSceneDesc(const physx::PxTolerancesScale& scale, bool adaptiveForce)
{
    physx::PxSceneDesc desc(scale);
    desc.gravity = physx::PxVec3(0.0f, PhysicsManager::kDefaultGravityY, 0.0f);
    desc.simulationEventCallback = nullptr;
    desc.contactModifyCallback = nullptr;
    desc.ccdContactModifyCallback = nullptr;
    desc.filterShaderData = nullptr;
    desc.filterShaderDataSize = 0;
    desc.filterShader = &PhysicsFilterShader;
    desc.filterCallback = nullptr;
    desc.broadPhaseType = physx::PxBroadPhaseType::eSAP;
    desc.broadPhaseCallback = nullptr;
    desc.limits = physx::PxSceneLimits();
    desc.meshContactMargin = 0.01f * scale.length;
    desc.frictionType = physx::PxFrictionType::ePATCH;
    desc.contactCorrelationDistance = 0.025f * scale.length;
    // With the scale from InitializePhysics (length 1, speed 10) this is 2, and the three
    // length-based values are 0.01, 0.025 and 0.04.
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    desc.frictionOffsetThreshold = 0.04f * scale.length;
    desc.flags = physx::PxSceneFlag::eENABLE_CCD;
    // PhysX takes this flag only when a scene is created, so a changed setting needs a new scene.
    if (adaptiveForce)
        desc.flags |= physx::PxSceneFlag::eADAPTIVE_FORCE;
    desc.cpuDispatcher = &GetPhysxJobDispatcher();
    desc.gpuDispatcher = nullptr;
    desc.spuDispatcher = nullptr;
    desc.staticStructure = physx::PxPruningStructure::eDYNAMIC_AABB_TREE;
    desc.dynamicStructure = physx::PxPruningStructure::eDYNAMIC_AABB_TREE;
    desc.dynamicTreeRebuildRateHint = 100;
    desc.userData = nullptr;
    desc.solverBatchSize = 128;
    desc.nbContactDataBlocks = 0;
    desc.maxNbContactDataBlocks = 65536;
    desc.contactReportStreamBufferSize = 8192;
    desc.ccdMaxPasses = 1;
    desc.wakeCounterResetValue = 0.4f;
    return desc;
}
} // namespace

physx::PxPhysics* GetPxPhysics()
{
    return s_PhysicsWorld.physics;
}

PxScene* GetPxScene()
{
    return s_PhysicsWorld.scene;
}

physx::PxCooking* GetPxCooking()
{
    return s_PhysicsWorld.cooking;
}

physx::PxMaterial* GetDefaultPxMaterial()
{
    if (s_PhysicsWorld.physics == nullptr)
        return nullptr;
    physx::PxMaterial* material = nullptr;
    // The default material is not stored anywhere; it is whichever material stands first in the
    // PxPhysics list. CreatePhysicsScene therefore has to run before other code creates materials.
    if (s_PhysicsWorld.physics->getMaterials(&material, 1, 0) == 0)
        return nullptr;
    return material;
}

unsigned GetPhysicsWorldGeneration()
{
    return s_PhysicsWorldGeneration;
}

void AdvancePhysicsWorldGeneration()
{
    ++s_PhysicsWorldGeneration;
}

bool IsPhysXLoaded()
{
    return s_PhysicsWorld.physics != nullptr;
}

void InitializePhysics()
{
    const NameConversionTable* conversions = GetAllowedNameConversions();
    // Lets data saved under the misspelt name load into the right field. The test avoids
    // registering the pair again on a second start-up. Note that the two calls take the names in
    // opposite order.
    if (conversions == nullptr ||
        !conversions->IsAllowedOldName("PhysicsManager", "m_BounceThreshold", "m_BounceTreshold"))
        RegisterAllowNameConversion("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    CreatePhysXRaycast();

    s_PhysicsWorld.foundation =
        PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), GetPhysXErrorStream());
    // On this early return the pointers stay null and no hooks are installed, so the player loop
    // runs without physics.
    if (s_PhysicsWorld.foundation == nullptr)
    {
        ReportPhysicsWorldError("Couldn't load physics");
        return;
    }
    physx::PxTolerancesScale scale;
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    s_PhysicsWorld.physics = PxCreatePhysics(PX_PHYSICS_VERSION, *s_PhysicsWorld.foundation, scale, false, nullptr);
    // The foundation stays alive on this path; CleanupPhysics releases it even though physics is
    // null.
    if (s_PhysicsWorld.physics == nullptr)
    {
        ReportPhysicsWorldError("Couldn't load physics");
        return;
    }
    // A failure here is reported but does not stop the start-up.
    if (!PxInitExtensions(*s_PhysicsWorld.physics))
        ReportPhysicsWorldError("PxInitExtensions failed!");

    // Cooking gets the same scale as PxPhysics, so that cooked meshes suit the tolerances of the
    // simulation.
    physx::PxCookingParams cookingParams(scale);
    cookingParams.targetPlatform = physx::PxPlatform::eARM;
    s_PhysicsWorld.cooking = PxCreateCooking(PX_PHYSICS_VERSION, *s_PhysicsWorld.foundation, cookingParams);

    // The manager's settings are not loaded yet: adaptive force comes only
    // with a re-created scene.
    CreatePhysicsScene(false);
    CreateControllerManager();

    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.slots[kFirstFixedStepHook] = &PhysicsFirstFixedStepHook;
    hooks.slots[kPhysicsFixedUpdateHook] = &PhysicsFixedUpdateHook;
    hooks.slots[kPhysicsAfterFixedStepsHook] = &PhysicsAfterFixedStepsHook;
    hooks.slots[kPhysicsBeforeRenderingHook] = &PhysicsClothUpdateHook;
    RegisterGlobalCallback(GetEngineCallbackLists().didUnloadScene, &ResetPhysicsSceneAfterUnload);
}

// Overwrites both scene pointers without releasing them, so ReleasePhysicsScene must come first
// when a scene exists. If PhysX cannot create the scene, the pointer is null and the queries
// return no hits.
void CreatePhysicsScene(bool adaptiveForce)
{
    if (s_PhysicsWorld.physics == nullptr)
        return;
    const physx::PxSceneDesc desc =
        MakeEngineSceneDesc(s_PhysicsWorld.physics->getTolerancesScale(), adaptiveForce);
    s_PhysicsWorld.scene = s_PhysicsWorld.physics->createScene(desc);
    // A PhysX controller manager is tied to the scene it was made for, so it is rebuilt after the
    // new scene has been stored.
    RecreateControllerManager();
    if (s_PhysicsWorld.scene != nullptr)
        s_PhysicsWorld.scene->setGravity(physx::PxVec3(0.0f, PhysicsManager::kDefaultGravityY, 0.0f));
    s_PhysicsWorld.clothScene = nullptr;

    // Materials belong to PxPhysics and outlive scenes. The first call creates the default one;
    // later calls find it and put back friction 1 and restitution 0.01, undoing any change made to
    // it meanwhile.
    if (physx::PxMaterial* material = GetDefaultPxMaterial())
    {
        material->setStaticFriction(1.0f);
        material->setDynamicFriction(1.0f);
        material->setRestitution(0.01f);
    }
    else
    {
        s_PhysicsWorld.physics->createMaterial(1.0f, 1.0f, 0.01f);
    }
}

void ReleaseClothScene()
{
    if (s_PhysicsWorld.clothScene == nullptr)
        return;
    s_PhysicsWorld.clothScene->fetchResults(false);
    s_PhysicsWorld.clothScene->release();
    s_PhysicsWorld.clothScene = nullptr;
}

// Leaves both pointers null, so a second call does nothing and GetClothScene makes a fresh scene
// when next asked.
void ReleasePhysicsScene()
{
    ReleaseClothScene();
    if (s_PhysicsWorld.scene != nullptr)
    {
        s_PhysicsWorld.scene->release();
        s_PhysicsWorld.scene = nullptr;
    }
}

// Swaps an empty main scene for a new one. The trigger pairs are cleared even when rigid actors
// remain and the scene is kept.
void ResetPhysicsSceneIfEmpty(PhysicsManager& manager)
{
    if (!IsPhysXLoaded() || s_PhysicsWorld.scene == nullptr)
        return;
    manager.ClearTriggerPairs();
    PxScene& scene = *s_PhysicsWorld.scene;
    // Waits for a running step to end, since a scene must not be inspected or released while it
    // simulates.
    scene.fetchResults(true);
    // Only rigid actors keep the scene alive; other actor types are not counted.
    if (scene.getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC) != 0 ||
        scene.getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_STATIC) != 0)
        return;
    // Detached first, so that releasing the scene cannot send events to the manager.
    scene.setSimulationEventCallback(nullptr);
    ReleasePhysicsScene();
    // By now the manager's own setting can be used, unlike at start-up, where false is passed.
    CreatePhysicsScene(manager.GetEnableAdaptiveForce());
    if (s_PhysicsWorld.scene == nullptr)
        return;
    s_PhysicsWorld.scene->setSimulationEventCallback(nullptr);
    s_PhysicsWorld.scene->setSimulationEventCallback(&manager);
    // The new scene has only the built-in defaults, gravity included, so the manager goes through
    // its after-load step again.
    manager.OnAfterLoad(0);
}

// Unlike GetClothScene, this never creates the scene, so it suits code that only needs to know
// whether there is one.
PxScene* PeekClothScene()
{
    return s_PhysicsWorld.clothScene;
}

// Creates the scene on the first call and returns null if PhysX is not loaded or creation fails.
// The next call after a failure tries again.
PxScene* GetClothScene()
{
    if (s_PhysicsWorld.clothScene != nullptr || s_PhysicsWorld.physics == nullptr)
        return s_PhysicsWorld.clothScene;
    physx::PxSceneDesc desc = MakeEngineSceneDesc(s_PhysicsWorld.physics->getTolerancesScale(), false);
    desc.gravity = physx::PxVec3(0.0f, 0.0f, 0.0f);
    desc.filterShader = &physx::PxDefaultSimulationFilterShader;
    desc.flags = physx::PxSceneFlags();
    s_PhysicsWorld.clothScene = s_PhysicsWorld.physics->createScene(desc);
    if (s_PhysicsWorld.clothScene != nullptr)
    {
        const PhysicsManager* manager = GetPhysicsManager();
        // Gravity is copied once, at creation; a later change has to be set on this scene as well.
        // Without a manager the default is used.
        const Vector3f gravity =
            manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, PhysicsManager::kDefaultGravityY, 0.0f);
        s_PhysicsWorld.clothScene->setGravity(physx::PxVec3(gravity.x, gravity.y, gravity.z));
    }
    return s_PhysicsWorld.clothScene;
}

void CleanupPhysics()
{
    DestroyPhysXRaycast();
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // A slot is cleared only if it still holds the function from this file, so a hook installed by
    // other code survives.
    if (hooks.slots[kFirstFixedStepHook] == &PhysicsFirstFixedStepHook)
        hooks.slots[kFirstFixedStepHook] = nullptr;
    if (hooks.slots[kPhysicsFixedUpdateHook] == &PhysicsFixedUpdateHook)
        hooks.slots[kPhysicsFixedUpdateHook] = nullptr;
    if (hooks.slots[kPhysicsAfterFixedStepsHook] == &PhysicsAfterFixedStepsHook)
        hooks.slots[kPhysicsAfterFixedStepsHook] = nullptr;
    if (hooks.slots[kPhysicsBeforeRenderingHook] == &PhysicsClothUpdateHook)
        hooks.slots[kPhysicsBeforeRenderingHook] = nullptr;
    UnregisterGlobalCallback(GetEngineCallbackLists().didUnloadScene, &ResetPhysicsSceneAfterUnload);

    if (s_PhysicsWorld.physics != nullptr)
    {
        // The order matters: controllers live in the scene, and scenes, cooking and extensions
        // have to go before the physics object they depend on.
        ReleaseControllerManager();
        if (s_PhysicsWorld.scene != nullptr)
            s_PhysicsWorld.scene->setSimulationEventCallback(nullptr);
        ReleasePhysicsScene();
        if (s_PhysicsWorld.cooking != nullptr)
            s_PhysicsWorld.cooking->release();
        s_PhysicsWorld.cooking = nullptr;
        PxCloseExtensions();
        s_PhysicsWorld.physics->release();
        s_PhysicsWorld.physics = nullptr;
        AdvancePhysicsWorldGeneration();
    }
    // Stands outside the block above because the foundation also exists when PxCreatePhysics
    // failed. It goes last, as everything else was built on it.
    if (s_PhysicsWorld.foundation != nullptr)
        s_PhysicsWorld.foundation->release();
    s_PhysicsWorld.foundation = nullptr;
}
