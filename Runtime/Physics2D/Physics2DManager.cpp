/*
 * Runs the fixed step of the 2D world and carries its results to the Transforms. StepWorld saves
 * the last poses, steps Box2D, writes awake bodies back bucket by bucket and then has the listener
 * send its messages. Between steps, InterpolateAt places the listed bodies from the poses the
 * write-back stored. Both turn off the colliders' handling of transform changes while they move
 * Transforms, and must turn it on again before they end. The remaining code serves ray hits and
 * creates, registers and destroys the module.
 */
#include "Runtime/Physics2D/Physics2DManager.h"

#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Collision2DScriptForm.h"
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DQuery.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <box2d/b2_body.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
std::unique_ptr<Physics2DManager> s_Physics2DManager;

bool IsFinitePose2D(const b2Vec2& position, float angle)
{
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(angle);
}

void SetRigidbody2DTransformHandling(bool enabled)
{
    if (MessageDispatchTable* table = GetMessageDispatchTable())
        table->SetClassHandlesMessage(Rigidbody2D::kClassID, kMessageOnTransformChanged.messageIndex, enabled);
}
} // namespace

Physics2DManager::Physics2DManager()
{
    ListDerivedClasses(Collider2D::kClassID, m_ColliderClasses, true);
}

Physics2DManager::~Physics2DManager()
{
    // Bodies outlive the manager in no list.
    m_InterpolationList.UnlinkAll();
    for (Physics2DBodyList& bucket : m_Buckets)
        bucket.UnlinkAll();
}

void Physics2DManager::FixedUpdate()
{
    if (const TimeManager* time = GetTimeManager())
        StepWorld(time->GetFixedDeltaTime());
}

void Physics2DManager::DynamicUpdate()
{
    if (const TimeManager* time = GetTimeManager())
        InterpolateAt(time->GetCurTime(), time->GetFixedTime().m_CurFrameTime, time->GetFixedDeltaTime());
}

void* Physics2DManager::CreateCollision2D(const void* contactRecord)
{
    if (contactRecord == nullptr)
        return nullptr;
    return CreateCollision2DObject(*static_cast<const Collision2DRecord*>(contactRecord));
}

bool Physics2DManager::Raycast3D(const Vector3f& origin, const Vector3f& direction, float distance,
                                 std::uint32_t layerMask, RaycastHit2DRecord& hit)
{
    std::vector<RaycastHit2D> hits;
    // With no hit the record stays untouched, and front() below is reached only with a filled
    // list.
    if (Physics2DQuery::Raycast3D(origin, direction, distance, static_cast<int>(layerMask), hits) == 0)
        return false;
    const RaycastHit2D& first = hits.front();
    const Transform* transform = first.collider->GetTransformPtr();
    hit.collider = first.collider;
    // The 2D hit has only x and y, so z is taken from the collider's Transform, or 0 without one.
    hit.point = Vector3f(first.point.x, first.point.y, transform != nullptr ? transform->GetPosition().z : 0.0f);
    hit.distance = first.distance;
    return true;
}

Orvix::GameObject* Physics2DManager::GetHitGameObject(const RaycastHit2DRecord& hit)
{
    auto* collider = static_cast<Collider2D*>(hit.collider);
    if (collider == nullptr)
        return nullptr;
    if (Rigidbody2D* rigidbody = collider->GetAttachedRigidbody())
        return rigidbody->GetGameObjectPtr();
    return collider->GetGameObjectPtr();
}

void Physics2DManager::SetColliderTransformHandling(bool enabled)
{
    if (MessageDispatchTable* table = GetMessageDispatchTable())
    {
        for (int classID : m_ColliderClasses)
            table->SetClassHandlesMessage(classID, kMessageOnTransformChanged.messageIndex, enabled);
    }
    // The flag changes even when there is no dispatch table.
    m_CollidersFollowTransforms = enabled ? 1 : 0;
}

void Physics2DManager::StepWorld(float dt)
{
    ContactFilter2D* container = ContactFilter2D::Get();
    if (container == nullptr)
        return;
    b2World& world = container->GetWorld();

    for (Physics2DBodyLink* link = m_InterpolationList.First(); link != nullptr; link = link->next)
    {
        Rigidbody2D& body = *link->owner;
        if (body.GetBody() == nullptr || !body.GetBody()->IsEnabled())
            continue;
        if (body.GetInterpolate() != 0)
        {
            // The latest pose still comes from the step before, so it becomes the start of the new
            // span. If x was 3 and this step moves it to 4, previous is 3 and latest becomes 4 in
            // the write-back.
            body.m_PreviousPosition = body.m_LatestPosition;
            body.m_PreviousRotation = body.m_LatestRotation;
            body.m_PosesValid = 1;
        }
        else
        {
            body.m_PosesValid = 0;
        }
    }

    const Physics2DSettings* settings = GetPhysics2DSettings();
    const int velocityIterations = settings != nullptr ? settings->m_VelocityIterations : 8;
    const int positionIterations = settings != nullptr ? settings->m_PositionIterations : 3;
    world.Step(dt, velocityIterations, positionIterations);

    SetColliderTransformHandling(false);
    // A dirty list is emptied here and refilled by WriteBack, which reads the same flag; it may
    // therefore be cleared only after the bucket loop.
    if (m_InterpolationListDirty != 0)
        m_InterpolationList.UnlinkAll();
    // Buckets run from shallow to deep. Moving a parent carries its children along, so a child's
    // own world pose has to be written after it.
    for (Physics2DBodyList& bucket : m_Buckets)
    {
        for (Physics2DBodyLink* link = bucket.First(); link != nullptr; link = link->next)
            WriteBack(*link->owner);
    }
    m_InterpolationListDirty = 0;
    SetColliderTransformHandling(true);

    // The earlier value is kept and put back, so a caller that had already disallowed destruction
    // keeps its setting.
    const int disallowed = IsImmediateDestructionDisallowed();
    SetDisallowImmediateDestruction(1);
    // Reported after the write-back, so receivers find the Transforms at the poses of this step.
    container->GetListener().ReportContacts();
    // Contacts this pass begins or ends go out with the next step's report.
    world.UpdateContacts();
    SetDisallowImmediateDestruction(disallowed);
}

void Physics2DManager::WriteBack(Rigidbody2D& rigidbody)
{
    b2Body* body = rigidbody.GetBody();
    if (body == nullptr || !body->IsEnabled())
        return;
    rigidbody.GiveBackSavedAngularVelocity();
    // Comes before the awake test so that sleeping bodies are listed too. The interpolation link
    // is separate from the bucket link, so the caller's walk through the bucket is not disturbed.
    if (m_InterpolationListDirty != 0 && rigidbody.GetInterpolate() != 0)
        m_InterpolationList.PushFront(rigidbody.m_InterpolationLink);
    if (!body->IsAwake())
        return;
    // A NaN or infinite pose must not reach the Transform; position and angle are read again
    // below, after the reset.
    if (!IsFinitePose2D(body->GetPosition(), body->GetAngle()))
        rigidbody.ResetBodyTransform();
    Transform* transform = rigidbody.GetTransformPtr();
    if (transform == nullptr)
        return;
    const b2Vec2 position = body->GetPosition();
    const float angle = body->GetAngle();
    Vector3f worldPosition;
    Quaternionf worldRotation;
    transform->GetPositionAndRotation(worldPosition, worldRotation);
    // A quaternion and its negative are the same rotation; the form with non-negative w is used to
    // read the z angle. With the body at 1.5 rad and the Transform at 0.5, the Transform is turned
    // by a further 1.0.
    if (worldRotation.w < 0.0f)
        worldRotation = -worldRotation;
    const Vector3f newPosition(position.x, position.y, worldPosition.z);
    // Only the turn about the world z axis follows the body: tilt stays.
    const Quaternionf newRotation = RotationAboutZ(angle - ZAngleOf(worldRotation)) * worldRotation;
    // Must be cleared again once the poses are stored, so no early return may come in between. The
    // rigid body class still handles transform changes here, unlike in InterpolateAt.
    rigidbody.m_Writing = 1;
    transform->SetPositionAndRotation(newPosition, newRotation);
    rigidbody.m_LatestPosition = rigidbody.m_CurrentPosition = newPosition;
    rigidbody.m_LatestRotation = rigidbody.m_CurrentRotation = newRotation;
    rigidbody.m_Writing = 0;
}

void Physics2DManager::InterpolateAt(double now, double lastFixedStep, float fixedDeltaTime)
{
    if (m_InterpolationList.IsEmpty())
        return;
    SetColliderTransformHandling(false);
    SetRigidbody2DTransformHandling(false);
    const float elapsed = TimeSinceFixedStep(now, lastFixedStep);
    // With a step of 0.02 s and 0.005 s elapsed, t is 0.25. A step length of zero gives 1, the
    // latest pose, and avoids the division.
    const float t = fixedDeltaTime > 0.0f ? std::clamp(elapsed / fixedDeltaTime, 0.0f, 1.0f) : 1.0f;
    for (Physics2DBodyLink* link = m_InterpolationList.First(); link != nullptr; link = link->next)
    {
        Rigidbody2D& rigidbody = *link->owner;
        b2Body* body = rigidbody.GetBody();
        Transform* transform = rigidbody.GetTransformPtr();
        // Sleeping bodies keep the pose last written, and a body without a saved previous pose
        // waits for the next step to provide one.
        if (body == nullptr || transform == nullptr || !body->IsEnabled() || rigidbody.GetInterpolate() == 0 ||
            rigidbody.m_PosesValid == 0 || !body->IsAwake())
            continue;
        Vector3f position;
        Quaternionf rotation;
        if (rigidbody.GetInterpolate() == 1)
        {
            // Mode 1 blends between the last two steps, so the shown pose trails the simulation.
            // With previous x 2, latest x 4 and t 0.25, x is 2.5.
            position = rigidbody.m_LatestPosition * t + rigidbody.m_PreviousPosition * (1.0f - t);
            rotation = Slerp(rigidbody.m_PreviousRotation, rigidbody.m_LatestRotation, t);
        }
        else
        {
            // Other non-zero modes run ahead of the latest pose by velocity and use the unclamped
            // elapsed time: 3 units per second after 0.01 s adds 0.03.
            const b2Vec2 velocity = body->GetLinearVelocity();
            position = rigidbody.m_LatestPosition +
                       Vector3f(velocity.x * elapsed, velocity.y * elapsed, 0.0f);
            rotation = RotationAboutZ(body->GetAngularVelocity() * elapsed) * rigidbody.m_LatestRotation;
        }
        // Depth is not simulated, so the Transform's present z is kept.
        position.z = transform->GetPosition().z;
        rigidbody.m_Writing = 1;
        transform->SetPositionAndRotation(position, rotation);
        // Only the current pose changes. The latest pose must remain the result of the step, as
        // later frames and the next span start from it.
        rigidbody.m_CurrentPosition = position;
        rigidbody.m_CurrentRotation = rotation;
        rigidbody.m_Writing = 0;
    }
    SetRigidbody2DTransformHandling(true);
    SetColliderTransformHandling(true);
}

void Physics2DManager::FileRigidbody(Rigidbody2D& body)
{
    const Transform* transform = body.GetTransformPtr();
    const int depth = transform != nullptr ? transform->GetDepth() : 0;
    // Depth 5 goes to bucket 5, while 63 and everything deeper share the last one.
    m_Buckets[std::min(depth, kBucketCount - 1)].PushFront(body.m_BucketLink);
    // WriteBack adds bodies to the interpolation list only while this is set.
    m_InterpolationListDirty = 1;
}

void Physics2DManager::RemoveRigidbody(Rigidbody2D& body)
{
    body.m_BucketLink.Unlink();
    body.m_InterpolationLink.Unlink();
    m_InterpolationListDirty = 1;
}

Physics2DManager* GetPhysics2DManager()
{
    return s_Physics2DManager.get();
}

void CreatePhysics2DModule()
{
    if (s_Physics2DManager != nullptr)
        return;
    s_Physics2DManager = std::make_unique<Physics2DManager>();
    SetIPhysics2D(s_Physics2DManager.get());
}

void DestroyPhysics2DModule()
{
    if (s_Physics2DManager == nullptr)
        return;
    // Unregistered before it is destroyed, so a lookup through GetIPhysics2D does not return a
    // dead manager.
    SetIPhysics2D(nullptr);
    s_Physics2DManager.reset();
}

void RegisterPhysics2DModule()
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterGlobalCallback(lists.initialize, &CreatePhysics2DModule);
    RegisterGlobalCallback(lists.cleanup, &DestroyPhysics2DModule);
}
