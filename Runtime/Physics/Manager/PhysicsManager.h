// PhysicsManager (class 55, global manager slot 9): the project's 3D physics
// settings from the main data file, the layer collision matrix and the
// scene's filter shader, the fixed step of the one physics scene and the
// cloth scene's frame step. The physics objects themselves live in the
// module's globals (PhysicsWorld.h). Main thread, except PhysicsFilterShader,
// which runs on the job threads during a step.
#pragma once

#include "Platform/PhysX/PxFiltering.h"
#include "Platform/PhysX/PxSimulationEventCallback.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Physics/Manager/PhysicMaterialReference.h"
#include "Runtime/Physics/Manager/PhysicsBodyLists.h"
#include "Runtime/Physics/Manager/PhysicsEvents.h"

#include <cstdint>
#include <memory>
#include <vector>

struct EngineMessageInfo;
struct Ray;
struct RaycastHit;
namespace physx
{
struct PxRaycastHit;
struct PxLocationHit;
} // namespace physx

// Whether the collider behind filter data a lists the one behind b among
// the colliders it ignores. The collider library installs it; without it no
// pair is ignored.
typedef bool (*ColliderPairIgnoreTest)(const physx::PxFilterData& a, const physx::PxFilterData& b);

class PhysicsManager : public GlobalGameManager, public physx::PxSimulationEventCallback
{
public:
    static constexpr int kClassID = 55;
    static constexpr int kLayerCount = 32;
    static constexpr float kDefaultGravityY = -9.81f;

    // The stored settings, in transfer order.
    struct Settings
    {
        Vector3f m_Gravity = Vector3f(0.0f, kDefaultGravityY, 0.0f);
        PhysicMaterialReference m_DefaultMaterial;
        float m_BounceThreshold = 2.0f;
        float m_SleepThreshold = 0.005f;
        float m_DefaultContactOffset = 0.01f;
        int m_SolverIterationCount = 6;
        bool m_QueriesHitTriggers = true;
        bool m_EnableAdaptiveForce = false;
        // Word i, bit j set: layers i and j collide. Always 32 words once read
        // (shorter stored matrices are completed with all-ones words).
        std::vector<std::uint32_t> m_LayerCollisionMatrix =
            std::vector<std::uint32_t>(kLayerCount, 0xFFFFFFFFu);
    };

    // With the physics library loaded: the default material's values, this
    // manager as the scene's event callback, the collider classes listed.
    PhysicsManager(MemoryLabel label, ObjectCreationMode mode);
    ~PhysicsManager() override;
    int GetClassID() const override { return kClassID; }

    // Detaches the manager from the scene, then the manager's own step.
    void PrepareForDelete() override;
    // Gravity, bounce threshold and the default material into the scene.
    void OnAfterLoad(int mode) override;
    // Gravity, bounce threshold, iterations and the matrix's length back to
    // their defaults (only with the physics library loaded).
    void Reset() override;
    ORVIX_DECLARE_OBJECT_TRANSFER

    const Settings& GetSettings() const { return m_Settings; }
    const Vector3f& GetGravity() const { return m_Settings.m_Gravity; }
    float GetDefaultContactOffset() const { return m_Settings.m_DefaultContactOffset; }
    float GetSleepThreshold() const { return m_Settings.m_SleepThreshold; }
    int GetSolverIterationCount() const { return m_Settings.m_SolverIterationCount; }
    bool GetQueriesHitTriggers() const { return m_Settings.m_QueriesHitTriggers; }
    bool GetEnableAdaptiveForce() const { return m_Settings.m_EnableAdaptiveForce; }
    // Nothing without the physics library; a value not above 0 is reported
    // and the old one kept. Existing shapes keep their offset.
    void SetDefaultContactOffset(float value);
    // The matrix as stored, completed to 32 words; for loaders and tests.
    void SetLayerCollisionMatrix(const std::vector<std::uint32_t>& words);

    // True when the layers do not collide; layers outside 0..31 are reported
    // and answered false.
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    // Only a's ignore list is consulted.
    static bool IsColliderPairIgnored(const physx::PxFilterData& a, const physx::PxFilterData& b);
    static void SetColliderPairIgnoreTest(ColliderPairIgnoreTest test);

    // The PhysX default material takes friction 0.6/0.6 and restitution 0
    // (the stored reference never resolves in this engine).
    void ApplyDefaultMaterial();

    // Sets or clears "OnTransformChanged" for every collider class.
    void SetTransformMessageEnabled(bool enabled);
    bool IsTransformMessageEnabled() const { return m_TransformMessageEnabled; }
    const dynamic_array<int>& GetColliderClasses() const { return m_ColliderClasses; }

    // One fixed step of the TimeManager's fixed time step (nothing without
    // the physics library).
    void FixedUpdate();
    // One step of the given length: simulate on the job threads while this
    // thread runs queued jobs, fetch (the callbacks record), count the time,
    // transform messages off and on around the write-back, then deliver the
    // recorded events.
    void StepScene(float dt);
    // The cloth scene's frame step; releases it when it holds no cloth.
    void UpdateCloth();
    // Sum of every step length simulated.
    double GetSimulatedTime() const { return m_SimulatedTime; }

    // Rigid-body order: bodies are written back list by list, depth 0 first,
    // so parents come before children. Depths of 63 and more share list 63
    // (reported).
    static constexpr int kDepthListCount = 64;
    void AddRigidbodyToDepthList(int depth, PhysicsBodyListNode& node);
    const PhysicsBodyList& GetDepthList(int depth) const { return m_DepthLists[depth]; }
    // Interpolated and extrapolated bodies; a new node goes to the front.
    void AddToInterpolationList(RigidbodyInterpolationNode& node) { m_InterpolationList.PushFront(node); }
    const PhysicsBodyList& GetInterpolationList() const { return m_InterpolationList; }
    // Before the first fixed step of a frame: awake interpolated bodies show
    // their simulated poses again (no change messages).
    void ResetInterpolatedTransforms();
    // After the fixed steps: bodies are smoothed between their last two
    // simulated poses (or carried on along their velocities) by the
    // TimeManager's times.
    void Interpolate();
    // The same at the given times: now and lastFixedStep in seconds, the
    // fixed step's length.
    void InterpolateAt(double now, double lastFixedStep, float fixedDeltaTime);
    // Seconds since the last fixed step, subtracted in double first: as
    // floats two times near a day apart step by about 8 ms.
    static float TimeSinceFixedStep(double now, double lastFixedStep)
    {
        return static_cast<float>(now - lastFixedStep);
    }
    bool IsRigidbodyClassPresent() const { return m_RigidbodyClassPresent; }
    // The step's write-back: awake bodies' simulated poses into their
    // Transforms, depth list 0 first, the constraint correction before; a
    // body whose kinematic target came from its Transform is skipped. The
    // step calls it with the collider transform messages off.
    void WriteBackBodies();

    // PxSimulationEventCallback: inside fetchResults the callbacks only
    // record; onWake and onSleep do nothing.
    void onConstraintBreak(physx::PxConstraintInfo* constraints, physx::PxU32 count) override;
    void onWake(physx::PxActor** actors, physx::PxU32 count) override {}
    void onSleep(physx::PxActor** actors, physx::PxU32 count) override {}
    void onContact(const physx::PxContactPairHeader& pairHeader, const physx::PxContactPair* pairs,
                   physx::PxU32 count) override;
    void onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) override;

    // The step's records become messages: triggers (enter, exit), the stay
    // pass, collisions (enter, exit, stay; side 0 first), broken joints
    // ("OnJointBreak", then the joint is destroyed). Immediate destruction is
    // refused meanwhile. The buffers are empty afterwards.
    void ProcessSimulationEvents();
    // The four deliveries of one trigger message: the trigger hears of the
    // other collider, the other side at its body, a child trigger of that
    // body itself, and the trigger's body.
    void SendTriggerMessage(Collider& trigger, Collider& other, const EngineMessageInfo& message);
    // Pair bookkeeping for colliders and bodies: a GameObject that starts to
    // handle "OnTriggerStay" copies its plain pairs into the stay set; a
    // deactivated collider or body leaves the plain set.
    void AddStayPairsOfCollider(const Collider& collider);
    void AddStayPairsOfRigidbody(const Rigidbody& body);
    void RemoveTriggerPairsOfCollider(const Collider& collider);
    void RemoveTriggerPairsOfRigidbody(const Rigidbody& body);
    // Both pair sets emptied (after a scene unload, on Reset).
    void ClearTriggerPairs();

    const TriggerPairSet& GetStayTriggerPairs() const { return m_StayTriggerPairs; }
    const TriggerPairSet& GetPlainTriggerPairs() const { return m_PlainTriggerPairs; }
    const dynamic_array<PhysicsTriggerRecord>& GetTriggerEvents() const { return m_TriggerEvents; }
    const dynamic_array<PhysicsCollisionRecord>& GetCollisionEvents() const { return m_CollisionEvents; }
    static void SetColliderCalls(const PhysicsColliderCalls* calls);
    static const PhysicsColliderCalls* GetColliderCalls();
    static void SetJointCalls(const PhysicsJointCalls* calls);

    // The hit buffers the queries reuse (made on first use).
    struct QueryBuffers;

    // Scene queries. Directions are unit length; a maximum distance of
    // +infinity reaches the scene as the largest float. The trigger
    // interaction is 0 (follow "m_QueriesHitTriggers"; also any value other
    // than 1 and 2), 1 (ignore triggers) or 2 (report them). Colliders on
    // bodies that do not detect collisions are never reported. Without the
    // physics library every query finds nothing.
    // The closest hit farther than 0; hit is untouched on false.
    bool Raycast(const Ray& ray, RaycastHit& hit, std::uint32_t layerMask, int triggerInteraction,
                 float maxDistance);
    // Every hit farther than 0, in the order the scene reports them; the
    // list is valid until the next query that fills it.
    const dynamic_array<RaycastHit>& RaycastAll(const Ray& ray, std::uint32_t layerMask, int triggerInteraction,
                                                float maxDistance);
    const dynamic_array<Collider*>& OverlapSphere(const Vector3f& center, float radius, std::uint32_t layerMask,
                                                  int triggerInteraction);
    // Every collider the capsule from point1 to point2 touches along the
    // direction, those it starts in at distance 0; uv is 0.
    const dynamic_array<RaycastHit>& CapsuleCastAll(const Vector3f& point1, const Vector3f& point2, float radius,
                                                    const Vector3f& direction, float maxDistance,
                                                    std::uint32_t layerMask, int triggerInteraction);

private:
    template <class TransferFunction> void ApplyReadingRules(TransferFunction& transfer, float sleepThreshold,
                                                             float contactOffset, int iterations);
    void CompleteLayerCollisionMatrix();

    void SetRigidbodyTransformMessageEnabled(bool enabled);

    Settings m_Settings;
    dynamic_array<int> m_ColliderClasses;
    PhysicsBodyList m_DepthLists[kDepthListCount];
    PhysicsBodyList m_InterpolationList;
    bool m_RigidbodyClassPresent = false;
    bool m_TransformMessageEnabled = true;
    double m_SimulatedTime = 0.0;

    // Reused by every query: the library's hit buffers and the result lists.
    std::unique_ptr<QueryBuffers> m_QueryBuffers;
    dynamic_array<RaycastHit> m_RaycastResults;
    dynamic_array<Collider*> m_OverlapResults;

    dynamic_array<PhysicsTriggerRecord> m_TriggerEvents;
    dynamic_array<PhysicsCollisionRecord> m_CollisionEvents;
    dynamic_array<InstanceID> m_BrokenJoints;
    TriggerPairSet m_StayTriggerPairs;
    TriggerPairSet m_PlainTriggerPairs;
};

// A library hit into the engine's record: point, normal, distance, face ID
// (0xFFFFFFFF on primitives) and collider; the ray form adds u and v.
void ConvertQueryHit(const physx::PxLocationHit& hit, RaycastHit& out);
void ConvertRaycastHit(const physx::PxRaycastHit& hit, RaycastHit& out);

// The manager in global manager slot 9, or null.
PhysicsManager* GetPhysicsManager();

// What the cloth library adds to the cloth scene's frame step: the skinning
// pass that hands cloths their skinned vertices (before the step), each
// cloth actor's read-back (its user data, after the fetch), and the upload
// of the skinned renderers' results (at the end). Unset, the step only
// simulates.
struct ClothStepHooks
{
    void (*skinClothRenderers)();
    void (*readBackCloth)(void* clothUserData);
    void (*uploadClothRenderers)();
};
void SetClothStepHooks(const ClothStepHooks* hooks);

// The scene's filter shader: layers and ignore lists suppress a pair;
// triggers report found and lost, other pairs solve; continuous detection
// where one side asks for it against the other side's kind.
physx::PxFilterFlags PhysicsFilterShader(physx::PxFilterObjectAttributes attributes0,
                                         physx::PxFilterData filterData0,
                                         physx::PxFilterObjectAttributes attributes1,
                                         physx::PxFilterData filterData1, physx::PxPairFlags& pairFlags,
                                         const void* constantBlock, physx::PxU32 constantBlockSize);
