// PhysicsManager: the stored settings with their reading rules, the layer
// test, the default material, the transform-message switch and the fixed and
// cloth steps. Main thread.
#include "Runtime/Physics/Manager/PhysicsManager.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Physics/Manager/Internal/QueryBuffers.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "Runtime/Physics/PhysXHost/CompletionTask.h"
#include "Runtime/Physics/PhysXHost/PhysXHostObjects.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kColliderClassID = 56;
constexpr int kRigidbodyClassID = 54;
constexpr float kMinExtrapolatedSpin = 0.00001f;
constexpr TransferMetaFlags kHiddenFieldFlags = 0x800;
constexpr TransferMetaFlags kGravityFieldFlags = 0x200800;
constexpr TransferMetaFlags kMatrixFieldFlags = 0x1;
constexpr int kMinSolverIterations = 1;
constexpr int kMaxSolverIterations = 100;
// The cloth actors of a scene (the library's cloth selection bit).
constexpr physx::PxU16 kClothActorSelection = 0x20;

// Read on the job threads during a step, through IsColliderPairIgnored from the filter shader,
// without a lock. Install or clear it only between steps.
ColliderPairIgnoreTest s_ColliderPairIgnoreTest = nullptr;

void ReportPhysicsManagerError(const char* message, InstanceID instanceID)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

// Waits for a step the way the fixed step does: this thread runs queued jobs
// until the step's completion task has run.
void RunQueuedJobsUntilDone(const CompletionTask& completion)
{
    // Ends only once the completion task has run, and there is no timeout. The caller must have
    // armed the task, passed it to simulate and dropped its own reference first, otherwise this
    // thread loops forever.
    while (!completion.IsDone())
        ExecuteOneQueuedJob();
}
} // namespace

// Without the physics library only the result lists are reserved. The collider class list then
// stays empty, so SetTransformMessageEnabled switches no class, and m_RigidbodyClassPresent stays
// false, so InterpolateAt returns at once.
PhysicsManager::PhysicsManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_RaycastResults.reserve(QueryBuffers::kTouchCount);
    m_OverlapResults.reserve(QueryBuffers::kTouchCount);
    if (!IsPhysXLoaded())
        return;
    ApplyDefaultMaterial();
    if (physx::PxScene* scene = GetPxScene())
    {
        scene->setSimulationEventCallback(nullptr);
        scene->setSimulationEventCallback(this);
    }
    // Collected once, here. SetTransformMessageEnabled walks this list, so a collider class has to
    // be registered before the manager is constructed to have its messages switched off during the
    // write-back.
    ListDerivedClasses(kColliderClassID, m_ColliderClasses, true);
    // Every table class is registered; only a linked body library gives
    // class 54 a factory.
    const ClassInfo* rigidbodyClass = FindClassInfo(kRigidbodyClassID);
    m_RigidbodyClassPresent = rigidbodyClass != nullptr && rigidbodyClass->factory != nullptr;
}

PhysicsManager::~PhysicsManager()
{
    // A manager deleted without PrepareForDelete must not stay the scene's
    // callback.
    physx::PxScene* scene = GetPxScene();
    // Compared with this because another manager may have registered itself with the scene by now.
    // Clearing the callback unconditionally would cut that manager off from its events.
    if (scene != nullptr && scene->getSimulationEventCallback() == this)
        scene->setSimulationEventCallback(nullptr);
}

void PhysicsManager::PrepareForDelete()
{
    // Bodies outlive the manager in no list: each sees itself unlinked.
    m_InterpolationList.UnlinkAll();
    for (PhysicsBodyList& list : m_DepthLists)
        list.UnlinkAll();
    physx::PxScene* scene = GetPxScene();
    if (scene != nullptr && scene->getSimulationEventCallback() == this)
        scene->setSimulationEventCallback(nullptr);
    GlobalGameManager::PrepareForDelete();
}

// Loading fills only m_Settings; this is where gravity and bounce threshold reach the scene. The
// sleep threshold, contact offset and iteration count are not scene values here, and others read
// them through the getters.
void PhysicsManager::OnAfterLoad(int mode)
{
    GlobalGameManager::OnAfterLoad(mode);
    if (!IsPhysXLoaded())
        return;
    if (physx::PxScene* scene = GetPxScene())
    {
        const Vector3f& gravity = m_Settings.m_Gravity;
        scene->setGravity(physx::PxVec3(gravity.x, gravity.y, gravity.z));
        scene->setBounceThresholdVelocity(m_Settings.m_BounceThreshold);
    }
    if (IsGlobalManagerSet(kManagerPhysicsManager))
        ApplyDefaultMaterial();
}

// A partial reset: sleep threshold, contact offset, the query flag and adaptive force keep their
// values. The new gravity and bounce threshold stay in m_Settings until OnAfterLoad hands them to
// the scene.
void PhysicsManager::Reset()
{
    GlobalGameManager::Reset();
    if (!IsPhysXLoaded())
        return;
    m_Settings.m_Gravity = Vector3f(0.0f, kDefaultGravityY, 0.0f);
    m_Settings.m_BounceThreshold = 2.0f;
    CompleteLayerCollisionMatrix();
    m_Settings.m_SolverIterationCount = 6;
    // The pair sets hold raw collider pointers and are keyed by shape addresses, so they must not
    // be carried past a reset.
    ClearTriggerPairs();
}

// Only ever lengthens the matrix. Words already present keep their bits, and words past the 32nd
// stay but are not looked at by the layer test. With 8 stored words, words 8 to 31 become all ones
// and words 0 to 7 are unchanged.
void PhysicsManager::CompleteLayerCollisionMatrix()
{
    // The layer test reads words 0..31: a shorter stored matrix lets the
    // missing layers collide with everything.
    if (m_Settings.m_LayerCollisionMatrix.size() < static_cast<std::size_t>(kLayerCount))
        m_Settings.m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
}

// Replaces the vector that the filter shader reads without a lock on the job threads, so it must
// not be called while a step is running.
void PhysicsManager::SetLayerCollisionMatrix(const std::vector<std::uint32_t>& words)
{
    m_Settings.m_LayerCollisionMatrix = words;
    CompleteLayerCollisionMatrix();
}

void PhysicsManager::SetDefaultContactOffset(float value)
{
    if (!IsPhysXLoaded())
        return;
    // A NaN or infinite offset would reach every new shape: refused with the
    // same message as a non-positive one.
    if (!(value > 0.0f) || !std::isfinite(value))
    {
        ReportPhysicsManagerError("The default contact offset must be greater than zero", GetInstanceID());
        return;
    }
    m_Settings.m_DefaultContactOffset = value;
}

// The transfer argument serves only to pick the template instance. Without the physics library the
// sleep threshold, iteration count and contact offset read from the data are all dropped, while
// the matrix is still completed. A stored iteration count of 0 becomes 1, and 250 becomes 100.
template <class TransferFunction>
void PhysicsManager::ApplyReadingRules(TransferFunction&, float sleepThreshold, float contactOffset,
                                       int iterations)
{
    if (IsPhysXLoaded())
    {
        m_Settings.m_SleepThreshold = sleepThreshold;
        m_Settings.m_SolverIterationCount = std::clamp(iterations, kMinSolverIterations, kMaxSolverIterations);
    }
    // Unchanged when the field was not stored: the value read is the current
    // one, which passes.
    if (contactOffset != m_Settings.m_DefaultContactOffset)
        SetDefaultContactOffset(contactOffset);
    CompleteLayerCollisionMatrix();
}

// The order of the calls is the stored layout, so the reading and writing branches must list the
// same fields in the same order. The writing branch knows only the version 2 name of the query
// flag.
template <class TransferFunction> void PhysicsManager::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Settings.m_Gravity, "m_Gravity", kGravityFieldFlags);
    transfer.Transfer(m_Settings.m_DefaultMaterial, "m_DefaultMaterial", kHiddenFieldFlags);
    transfer.Transfer(m_Settings.m_BounceThreshold, "m_BounceThreshold", kHiddenFieldFlags);
    if constexpr (TransferFunction::IsReading())
    {
        // The values go through the reading rules, not straight in.
        float sleepThreshold = m_Settings.m_SleepThreshold;
        float contactOffset = m_Settings.m_DefaultContactOffset;
        int iterations = m_Settings.m_SolverIterationCount;
        transfer.Transfer(sleepThreshold, "m_SleepThreshold");
        transfer.Transfer(contactOffset, "m_DefaultContactOffset");
        transfer.Transfer(iterations, "m_SolverIterationCount");
        // Data of version 1 named the query flag after ray casts.
        if (transfer.IsVersion(1))
            transfer.Transfer(m_Settings.m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        else
            transfer.Transfer(m_Settings.m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_Settings.m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
        // The two bools before this take single bytes; the padding brings the matrix back to an
        // aligned position. The writing branch pads at the same place, and dropping either call
        // would shift everything behind it.
        transfer.Align();
        transfer.Transfer(m_Settings.m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kMatrixFieldFlags);
        ApplyReadingRules(transfer, sleepThreshold, contactOffset, iterations);
    }
    else
    {
        transfer.Transfer(m_Settings.m_SleepThreshold, "m_SleepThreshold");
        transfer.Transfer(m_Settings.m_DefaultContactOffset, "m_DefaultContactOffset");
        transfer.Transfer(m_Settings.m_SolverIterationCount, "m_SolverIterationCount");
        transfer.Transfer(m_Settings.m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_Settings.m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
        transfer.Align();
        transfer.Transfer(m_Settings.m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kMatrixFieldFlags);
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(PhysicsManager, GlobalGameManager)

bool PhysicsManager::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    // The filter shader passes the low 8 bits of word0, so values up to 255 can arrive. The check
    // keeps the index inside the 32 words and the shift below 32, which would otherwise be
    // undefined.
    if (layer1 < 0 || layer2 < 0 || layer1 >= kLayerCount || layer2 >= kLayerCount)
    {
        ReportPhysicsManagerError(FormatString("layer numbers must be between 0 and %d", kLayerCount - 1).c_str(),
                                  0);
        return false;
    }
    // Only layer1's word is read, so the matrix has to be symmetric for the answer not to depend
    // on the argument order. If word 8 is 0xFFFFFFFE, bit 0 is clear: layers 8 and 0 give true
    // (ignored), layers 8 and 1 give false.
    return (m_Settings.m_LayerCollisionMatrix[static_cast<std::size_t>(layer1)] & (1u << layer2)) == 0;
}

void PhysicsManager::SetColliderPairIgnoreTest(ColliderPairIgnoreTest test)
{
    s_ColliderPairIgnoreTest = test;
}

bool PhysicsManager::IsColliderPairIgnored(const physx::PxFilterData& a, const physx::PxFilterData& b)
{
    return s_ColliderPairIgnoreTest != nullptr && s_ColliderPairIgnoreTest(a, b);
}

void PhysicsManager::ApplyDefaultMaterial()
{
    // No physic material class exists in this engine, so the stored
    // reference never resolves: the built-in values apply.
    physx::PxMaterial* material = GetDefaultPxMaterial();
    if (material == nullptr)
        return;
    material->setDynamicFriction(0.6f);
    material->setStaticFriction(0.6f);
    material->setRestitution(0.0f);
}

// Works on whole classes in the dispatch table, not on single objects. The calls do not nest: the
// last one wins, whatever the state was before.
void PhysicsManager::SetTransformMessageEnabled(bool enabled)
{
    if (MessageDispatchTable* table = GetMessageDispatchTable())
    {
        for (int classID : m_ColliderClasses)
            table->SetClassHandlesMessage(classID, kMessageOnTransformChanged.messageIndex, enabled);
    }
    m_TransformMessageEnabled = enabled;
}

void PhysicsManager::FixedUpdate()
{
    if (!IsPhysXLoaded())
        return;
    const TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    for (PhysicsBodyListNode* node = m_InterpolationList.First(); node != nullptr; node = node->next)
    {
        // The downcast relies on AddToInterpolationList being the way into this list, since it
        // accepts only RigidbodyInterpolationNode. The hold is lifted for every node, so a held
        // body is smoothed again from this step on.
        auto& interpolation = static_cast<RigidbodyInterpolationNode&>(*node);
        interpolation.hold = 0;
        physx::PxRigidDynamic* actor = node->body->GetBodyActor();
        // Must happen before StepScene, after which the actor has only its new pose. Mode 1 blends
        // from this saved pose; mode 2 works from velocities and needs none.
        if (node->body->GetBodyInterpolation() == 1 && actor != nullptr)
        {
            const physx::PxTransform pose = actor->getGlobalPose();
            interpolation.previousPosition = Vector3f(pose.p.x, pose.p.y, pose.p.z);
            interpolation.previousRotation = Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
        }
    }
    StepScene(time->GetFixedDeltaTime());
}

void PhysicsManager::StepScene(float dt)
{
    physx::PxScene* scene = GetPxScene();
    if (scene == nullptr)
        return;
    CompletionTask& completion = GetStepCompletionTask();
    completion.Arm(*scene->getTaskManager());
    scene->simulate(dt, &completion, nullptr, 0, true);
    // Arm leaves the caller holding a reference, and simulate holds its own while the step runs.
    // The task runs when the count reaches zero, so without this release the wait below would
    // never end.
    completion.removeReference();
    RunQueuedJobsUntilDone(completion);
    scene->fetchResults(true);
    m_SimulatedTime += dt;

    // The poses written next come from the simulation itself, so colliders must not take them for
    // outside moves of their Transforms. The messages are back on before the events go out, so a
    // handler that moves an object is noticed, and it sees Transforms already at the new poses.
    SetTransformMessageEnabled(false);
    WriteBackBodies();
    SetTransformMessageEnabled(true);
    ProcessSimulationEvents();
}

void PhysicsManager::WriteBackBodies()
{
    // SetPositionAndRotation sets a world pose, and moving a parent carries its children along. If
    // a child were placed at x = 5 first and its parent then moved by 1, the child would end up at
    // 6; parent first leaves it at 5.
    for (const PhysicsBodyList& list : m_DepthLists)
    {
        for (PhysicsBodyListNode* node = list.First(); node != nullptr; node = node->next)
        {
            PhysicsBody& body = *node->body;
            physx::PxRigidDynamic* actor = body.GetBodyActor();
            Transform* transform = body.GetBodyTransform();
            if (actor == nullptr || transform == nullptr || actor->isSleeping())
                continue;
            // Comes before the pose is read below, so that the corrected pose is the one written.
            // It also runs for bodies that the next test skips.
            if (body.GetBodyConstraints() != 0)
                body.ApplyBodyConstraints();
            // Here the Transform is the source of the motion and the actor follows it, so copying
            // the pose back would overwrite the source.
            if (body.HasKinematicTargetFromTransform())
                continue;
            const physx::PxTransform pose = actor->getGlobalPose();
            transform->SetPositionAndRotation(Vector3f(pose.p.x, pose.p.y, pose.p.z),
                                              Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w));
        }
    }
}

void PhysicsManager::AddRigidbodyToDepthList(int depth, PhysicsBodyListNode& node)
{
    // Depth 62 goes silently to list 62; depths 63 and 70 are both reported and share list 63,
    // where parent-before-child order is no longer assured. Negative depths go to list 0.
    if (depth >= kDepthListCount - 1)
    {
        ReportPhysicsManagerError(
            "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange", 0);
        depth = kDepthListCount - 1;
    }
    // A node sits in one depth list at a time, so calling this again with a new depth moves the
    // body.
    node.Unlink();
    m_DepthLists[depth < 0 ? 0 : depth].PushBack(node);
}

void PhysicsManager::ResetInterpolatedTransforms()
{
    for (PhysicsBodyListNode* node = m_InterpolationList.First(); node != nullptr; node = node->next)
    {
        physx::PxRigidDynamic* actor = node->body->GetBodyActor();
        Transform* transform = node->body->GetBodyTransform();
        if (actor == nullptr || transform == nullptr || actor->isSleeping())
            continue;
        const physx::PxTransform pose = actor->getGlobalPose();
        transform->SetPositionAndRotationWithoutNotification(Vector3f(pose.p.x, pose.p.y, pose.p.z),
                                                             Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w));
    }
}

void PhysicsManager::SetRigidbodyTransformMessageEnabled(bool enabled)
{
    if (MessageDispatchTable* table = GetMessageDispatchTable())
        table->SetClassHandlesMessage(kRigidbodyClassID, kMessageOnTransformChanged.messageIndex, enabled);
}

void PhysicsManager::Interpolate()
{
    const TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    InterpolateAt(time->GetCurTime(), time->GetFixedTime().m_CurFrameTime, time->GetFixedDeltaTime());
}

// Writes poses for display only; the actors keep their simulated poses, which the next step starts
// from. That is why the body class's transform messages are switched off here as well, unlike in
// the write-back. Returning early is done before the switches, so they cannot be left off.
void PhysicsManager::InterpolateAt(double now, double lastFixedStep, float fixedDeltaTime)
{
    if (!m_RigidbodyClassPresent)
        return;
    SetTransformMessageEnabled(false);
    SetRigidbodyTransformMessageEnabled(false);
    const float t = TimeSinceFixedStep(now, lastFixedStep);
    // With now 10.03, last step 10.02 and a step of 0.02, t is 0.01 and f is 0.5. A step length of
    // zero gives 1, the current pose, instead of a division by zero. Only f is clamped:
    // extrapolation uses t as it is.
    const float f = fixedDeltaTime > 0.0f ? std::clamp(t / fixedDeltaTime, 0.0f, 1.0f) : 1.0f;
    for (PhysicsBodyListNode* node = m_InterpolationList.First(); node != nullptr; node = node->next)
    {
        const auto& interpolation = static_cast<const RigidbodyInterpolationNode&>(*node);
        physx::PxRigidDynamic* actor = node->body->GetBodyActor();
        Transform* transform = node->body->GetBodyTransform();
        if (interpolation.hold != 0 || actor == nullptr || transform == nullptr || actor->isSleeping())
            continue;
        const physx::PxTransform pose = actor->getGlobalPose();
        const Vector3f current(pose.p.x, pose.p.y, pose.p.z);
        const Quaternionf currentRotation(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
        const int mode = node->body->GetBodyInterpolation();
        if (mode == 2)
        {
            const physx::PxVec3 v = actor->getLinearVelocity();
            const physx::PxVec3 w = actor->getAngularVelocity();
            const Vector3f position = current + Vector3f(v.x, v.y, v.z) * t;
            Quaternionf rotation = currentRotation;
            const float spin = w.magnitude();
            if (spin > kMinExtrapolatedSpin)
            {
                // The rotation of angle t x |w| about w's axis, applied in
                // world space.
                const float halfAngle = t * spin * 0.5f;
                // Dividing by the spin turns w into a unit axis in the same multiplication. For
                // |w| = 2 and t = 0.01 the half angle is 0.01 and s is about 0.005, so the vector
                // part has length 0.01, the sine of the half angle.
                const float s = std::sin(halfAngle) / spin;
                Quaternionf delta(w.x * s, w.y * s, w.z * s, std::cos(halfAngle));
                const float length = Magnitude(delta);
                delta = length < kMinExtrapolatedSpin ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : delta / length;
                rotation = delta * currentRotation;
            }
            transform->SetPositionAndRotation(position, rotation);
        }
        else if (mode == 1)
        {
            // Shows the body up to one fixed step behind the simulation. From x = 1 to x = 2 with
            // f = 0.25 this gives 2 x 0.25 + 1 x 0.75 = 1.25. Any mode other than 1 and 2 leaves
            // the Transform alone.
            const Vector3f position = current * f + interpolation.previousPosition * (1.0f - f);
            transform->SetPositionAndRotation(position, Slerp(interpolation.previousRotation, currentRotation, f));
        }
    }
    SetRigidbodyTransformMessageEnabled(true);
    SetTransformMessageEnabled(true);
}

namespace
{
const ClothStepHooks* s_ClothStepHooks = nullptr;
// Cloth actors read back from a stack array up to this many; more from the
// heap.
constexpr physx::PxU32 kClothActorsOnStack = 248;
} // namespace

void SetClothStepHooks(const ClothStepHooks* hooks)
{
    // Keeps the pointer, not a copy: the hooks must stay alive until others, or null, are set.
    s_ClothStepHooks = hooks;
}

void PhysicsManager::UpdateCloth()
{
    physx::PxScene* clothScene = PeekClothScene();
    if (clothScene == nullptr)
        return;
    const ClothStepHooks* hooks = s_ClothStepHooks;
    if (hooks != nullptr && hooks->skinClothRenderers != nullptr)
        hooks->skinClothRenderers();
    const physx::PxActorTypeSelectionFlags clothSelection(kClothActorSelection);
    const physx::PxU32 clothCount = clothScene->getNbActors(clothSelection);
    if (clothCount == 0)
    {
        ReleaseClothScene();
        return;
    }
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // When no time has passed, or there is no time manager, the simulation is skipped, but the
    // read-back and upload hooks below still run, so the renderers that were skinned above also
    // get their upload.
    if (dt > 0.0f)
    {
        CompletionTask& completion = GetClothCompletionTask();
        completion.Arm(*clothScene->getTaskManager());
        clothScene->simulate(dt, &completion, nullptr, 0, true);
        completion.removeReference();
        RunQueuedJobsUntilDone(completion);
    }
    clothScene->fetchResults(true);
    if (hooks == nullptr)
        return;
    if (hooks->readBackCloth != nullptr)
    {
        physx::PxActor* onStack[kClothActorsOnStack];
        dynamic_array<physx::PxActor*> onHeap(kMemTempAlloc);
        physx::PxActor** actors = onStack;
        if (clothCount > kClothActorsOnStack)
        {
            onHeap.resize(clothCount);
            actors = onHeap.data();
        }
        // The count was taken before the step and is the capacity of the array chosen above. The
        // loop goes by the number actually written, so no unfilled entry is read.
        const physx::PxU32 written = clothScene->getActors(clothSelection, actors, clothCount, 0);
        for (physx::PxU32 i = 0; i < written; ++i)
            hooks->readBackCloth(actors[i]->userData);
    }
    if (hooks->uploadClothRenderers != nullptr)
        hooks->uploadClothRenderers();
}

PhysicsManager* GetPhysicsManager()
{
    return GetGlobalManagerAs<PhysicsManager>(kManagerPhysicsManager);
}
