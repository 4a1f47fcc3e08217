/*
 * Drives a PhysX capsule controller from the component's settings and carries its position back to
 * the transform. Create builds the controller and its single shape from the stored sizes and the
 * transform's scale, and GetController gives null once either is gone. Move runs the controller,
 * delivers the collected hits to scripts and then writes the transform, while TransformChanged
 * carries outside changes the other way. OnAnimatorMoveBuiltin adds gravity through m_FallSpeed,
 * which lasts from move to move until a landing or an outside position change clears it.
 */
#include "Runtime/Physics/CharacterController/CharacterController.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/Messages/RootMotionRecord.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Physics/Manager/ControllerManager.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr TransferMetaFlags kControllerSizeFlags = 0x800;
constexpr TransferMetaFlags kControllerCenterFlags = 0x200000;
constexpr float kMinimumControllerSize = 0.00001f;
constexpr std::uint32_t kStaticScriptField = 0x10;
// controller, collider, point, normal, move direction, move length, push.
constexpr int kControllerHitFieldCount = 7;

void ReportControllerProblem(const char* message, LogMode mode, int instanceID)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, mode, instanceID);
}

// Fields are matched by position, not by name: the first seven non-static ones, in the order the
// scripting API lists them, must be those named at kControllerHitFieldCount. Fields after the
// seventh are ignored; with fewer than seven the result is false and no hit object is made.
bool ControllerHitFieldOffsets(ScriptingClassPtr klass, std::int32_t (&offsets)[kControllerHitFieldCount])
{
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ScriptingClassGetFields(klass, fields);
    int found = 0;
    for (ScriptingFieldPtr field : fields)
    {
        if ((ScriptingFieldGetFlags(field) & kStaticScriptField) != 0)
            continue;
        offsets[found++] = ScriptingFieldGetOffset(field);
        if (found == kControllerHitFieldCount)
            return true;
    }
    return false;
}

// Copies sizeof(T) raw bytes with no type check, so T must be exactly as wide as the script field.
// That is why the push value is spelled std::int32_t(0) by the caller.
template <class T> void StoreControllerHitField(ScriptingObjectPtr object, std::int32_t offset, const T& value)
{
    std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(T));
}

// The script's view of one touch; null without the script class.
ScriptingObjectPtr CreateControllerColliderHit(CharacterController& controller, const ControllerHitRecord& record)
{
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    ScriptingClassPtr klass = scripting != nullptr ? scripting->GetCommonClasses().m_ControllerColliderHit : nullptr;
    std::int32_t offsets[kControllerHitFieldCount];
    if (klass == nullptr || !ControllerHitFieldOffsets(klass, offsets))
        return nullptr;
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    StoreControllerHitField(object, offsets[0], GetOrCreateManagedWrapper(&controller));
    StoreControllerHitField(object, offsets[1],
                            record.collider != nullptr ? GetOrCreateManagedWrapper(record.collider) : nullptr);
    StoreControllerHitField(object, offsets[2], record.point);
    StoreControllerHitField(object, offsets[3], record.normal);
    StoreControllerHitField(object, offsets[4], record.moveDirection);
    StoreControllerHitField(object, offsets[5], record.moveLength);
    StoreControllerHitField(object, offsets[6], std::int32_t(0));
    return object;
}

physx::PxExtendedVec3 ToExtended(const Vector3f& v)
{
    return physx::PxExtendedVec3(v.x, v.y, v.z);
}
} // namespace

// The difference is taken in double and only then narrowed, so a long session does not lose small
// steps. A last time of 0 means no earlier move and gives 0. With a last move at 1.50 and a
// simulated time of 1.52 the result is 0.02; a second move before the next physics step gets 0.
float ElapsedSinceLastMove(double simulatedTime, double& lastMoveTime)
{
    const float elapsed = lastMoveTime > 0.0 ? static_cast<float>(simulatedTime - lastMoveTime) : 0.0f;
    lastMoveTime = simulatedTime;
    return elapsed;
}

CharacterController::CharacterController(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

// Deactivation released the controller on the main thread; the destructor
// may run on the batch-delete thread, where the physics world's state is not
// to be read, and cleans up only what is still held.
CharacterController::~CharacterController()
{
    if (m_Controller != nullptr || GetLiveShape() != nullptr)
        CharacterController::Cleanup();
}

template <class TransferFunction> void CharacterController::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Height, "m_Height", kControllerSizeFlags);
    transfer.Transfer(m_Radius, "m_Radius", kControllerSizeFlags);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", kControllerSizeFlags);
    transfer.Transfer(m_StepOffset, "m_StepOffset", kControllerSizeFlags);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", kControllerSizeFlags);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center", kControllerCenterFlags);
    // Older data allowed slopes past what the capsule could climb.
    if (transfer.IsOldVersion(1))
        m_SlopeLimit = std::min(m_SlopeLimit, 45.0f);
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(CharacterController, Collider)

void CharacterController::Reset()
{
    Collider::Reset();
    m_MinMoveDistance = 0.001f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

// Fits the capsule to the renderer's local bounds. m_Center is not changed here, so sizes are
// measured from the local origin to the upper corner of the box: centre (0, 0, 0) with extents
// (0.5, 1, 0.4) gives radius 0.5 and height 2. Without bounds the same 0.5 and 2 are the fallback.
void CharacterController::ResetAndNotify()
{
    Collider::ResetAndNotify();
    AABB bounds;
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && GetRendererLocalBounds(*gameObject, bounds))
    {
        const Vector3f top = bounds.m_Center + bounds.m_Extent;
        SetRadius(std::max(top.x, top.z));
        SetHeight(2.0f * top.y);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

void CharacterController::OnAfterLoad(int mode)
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
        Create(nullptr);
    Collider::OnAfterLoad(mode);
}

// A held pointer alone proves nothing: when the controller manager's generation has moved on, or
// the shape is no longer live, the controller must not be touched. Callers treat null as having no
// controller, and should ask again after running code that may have disabled the component.
physx::PxCapsuleController* CharacterController::GetController() const
{
    if (m_Controller == nullptr || m_ControllerGeneration != GetControllerManagerGeneration() ||
        GetLiveShape() == nullptr)
        return nullptr;
    return m_Controller;
}

// PhysX wants the cylinder's height without the two caps, while m_Height is the full height.
// Height 2 and radius 0.5 at scale 1 give a cylinder of 1. Scaled to y 0.25 the full height is
// 0.5, less than the caps' 1, so the cylinder falls to the minimum size and the capsule is
// practically a sphere. The wider of the x and z scales sets the radius; absolute values keep
// mirrored objects positive.
CharacterController::ScaledSize CharacterController::GetScaledRadiusAndHeight() const
{
    const Transform* transform = GetTransformPtr();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    const float radius = m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.z));
    const float height = std::max(std::fabs(m_Height * scale.y), kMinimumControllerSize) - 2.0f * radius;
    return ScaledSize{std::max(radius, kMinimumControllerSize), std::max(height, kMinimumControllerSize)};
}

// Runs through every check instead of stopping at the first, so one call logs all problems. It
// also changes state: a negative slope limit is set to 0 and still counts as invalid for this
// call.
bool CharacterController::ValidateSettings()
{
    bool valid = true;
    const int id = GetInstanceID();
    if (m_SlopeLimit > 90.0f)
    {
        ReportControllerProblem("Slope Limit must be smaller than 90 degrees.", kLogModeError, id);
        valid = false;
    }
    if (m_SlopeLimit < 0.0f)
    {
        ReportControllerProblem("Slope Limit should be positive or zero, clamping to zero.", kLogModeWarning, id);
        m_SlopeLimit = 0.0f;
        valid = false;
    }
    if (m_SkinWidth <= 0.0f)
    {
        ReportControllerProblem("Skin Width must be positive.", kLogModeError, id);
        valid = false;
    }
    if (m_StepOffset <= 0.0f)
    {
        ReportControllerProblem("Step Offset must be positive.", kLogModeError, id);
        valid = false;
    }
    // The two caps count towards the climbable height: cylinder 1 with radius 0.5 allows steps up
    // to 2.
    const ScaledSize size = GetScaledRadiusAndHeight();
    if (m_StepOffset > size.height + 2.0f * size.radius)
    {
        ReportControllerProblem("Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2",
                                kLogModeError, id);
        valid = false;
    }
    return valid;
}

// Can be called again to rebuild: the old controller is released before the new one is made. When
// the transform, the manager or the physics object is absent it returns before that, leaving the
// current state as it was.
void CharacterController::Create(Rigidbody*)
{
    const Transform* transform = GetTransformPtr();
    physx::PxControllerManager* manager = GetControllerManager();
    physx::PxPhysics* physics = GetPxPhysics();
    if (transform == nullptr || manager == nullptr || physics == nullptr)
        return;
    const ScaledSize size = GetScaledRadiusAndHeight();
    // Takes the first material PhysX knows; if there is none the pointer stays null and the
    // creatable test below refuses.
    physx::PxMaterial* material = nullptr;
    physics->getMaterials(&material, 1, 0);

    physx::PxCapsuleControllerDesc desc;
    desc.position = ToExtended(transform->TransformPoint(m_Center));
    desc.upDirection = physx::PxVec3(0.0f, 1.0f, 0.0f);
    // PhysX takes the limit as the cosine of the angle: 45 degrees becomes about 0.707. Angles
    // past 90 would give a negative cosine, so they are held at 0.
    desc.slopeLimit = std::max(std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.14159265358979f), 0.0f);
    desc.invisibleWallHeight = 0.0f;
    desc.maxJumpHeight = 0.0f;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = 10.0f;
    desc.scaleCoeff = 0.8f;
    desc.volumeGrowth = 1.5f;
    desc.reportCallback = &GetControllerHitReport();
    desc.behaviorCallback = nullptr;
    desc.nonWalkableMode = physx::PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    desc.material = material;
    desc.registerDeletionListener = true;
    desc.userData = this;
    desc.radius = size.radius;
    desc.height = size.height;
    desc.climbingMode = physx::PxCapsuleClimbingMode::eCONSTRAINED;

    Cleanup();
    // Tested before calling PhysX so that a refusal can be explained in the log. ValidateSettings
    // names the bad setting; the generic text appears only when it finds nothing, for example when
    // the material is missing.
    const bool creatable = size.radius > 0.0f && m_SkinWidth > 0.0f && m_StepOffset >= 0.0f &&
                           material != nullptr && size.height > 0.0f &&
                           m_StepOffset <= size.height + 2.0f * size.radius;
    if (!creatable)
    {
        if (ValidateSettings())
            ReportControllerProblem("Uncaught error", kLogModeError, GetInstanceID());
        return;
    }
    auto* controller = static_cast<physx::PxCapsuleController*>(manager->createController(desc));
    if (controller == nullptr)
        return;
    physx::PxShape* shape = nullptr;
    // The rest of the class works through exactly one shape, so a controller without it is
    // released here, before any member points at it.
    if (controller->getActor() == nullptr || controller->getActor()->getShapes(&shape, 1, 0) != 1)
    {
        controller->release();
        return;
    }
    m_Controller = controller;
    m_ControllerGeneration = GetControllerManagerGeneration();
    AdoptShape(shape);
    shape->userData = this;
    OnLayersChanged();
    SetCollisionsDisabled(false);
    m_ContactFilter.SetOwnShape(shape);
}

// Release goes through GetController, so a controller from an earlier manager generation is only
// forgotten, not released a second time. The pointer, the shape and the contact filter are cleared
// in any case, which makes repeated calls harmless.
void CharacterController::Cleanup()
{
    if (physx::PxCapsuleController* controller = GetController())
        controller->release();
    m_Controller = nullptr;
    AdoptShape(nullptr);
    m_ContactFilter.SetOwnShape(nullptr);
}

// Radius and height are pushed together because the cylinder height depends on the radius: at
// height 2, going from radius 0.3 to 0.5 shortens it from 1.4 to 1. With no controller the stored
// settings simply wait for the next Create.
void CharacterController::PushScaledSize()
{
    physx::PxCapsuleController* controller = GetController();
    if (controller == nullptr)
        return;
    const ScaledSize size = GetScaledRadiusAndHeight();
    controller->setRadius(size.radius);
    controller->setHeight(size.height);
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    PushScaledSize();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    PushScaledSize();
}

void CharacterController::ScaleChanged()
{
    PushScaledSize();
}

void CharacterController::TransformChanged(int changeMask)
{
    physx::PxCapsuleController* controller = GetController();
    const Transform* transform = GetTransformPtr();
    if (controller == nullptr || transform == nullptr)
        return;
    if ((changeMask & 8) != 0)
        PushScaledSize();
    // A position set from outside is a teleport, so the speed gathered while falling at the old
    // place is dropped. Move keeps its own transform write from arriving here.
    if ((changeMask & 1) != 0)
    {
        controller->setPosition(ToExtended(transform->TransformPoint(m_Center)));
        m_FallSpeed = 0.0f;
    }
}

// The capsule stands upright along world y whatever the transform's rotation, so the box needs no
// rotating. Its half height is one cap plus half the cylinder: radius 0.5 and cylinder 1 give 1.
AABB CharacterController::GetBounds() const
{
    const Transform* transform = GetTransformPtr();
    if (GetShape() == nullptr || transform == nullptr)
        return Collider::GetBounds();
    const ScaledSize size = GetScaledRadiusAndHeight();
    return AABB(transform->TransformPoint(m_Center),
                Vector3f(size.radius, size.radius + size.height * 0.5f, size.radius));
}

// The flag is cleared for either argument; true only adds the error.
void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ReportControllerProblem("A Character Controller cannot be a trigger.", kLogModeError, GetInstanceID());
    ClearIsTrigger();
}

// Returns PhysX's collision flags for this motion, or 0 without a controller. Script handlers run
// inside the call and may move, disable or destroy this component, which decides the order of the
// steps below.
std::uint8_t CharacterController::Move(const Vector3f& motion)
{
    physx::PxCapsuleController* controller = GetController();
    if (controller == nullptr)
        return 0;
    // The controller caches nearby geometry between moves; dropping the cache makes this move see
    // what has changed since.
    controller->invalidateCache();
    physx::PxShape* shape = GetShape();
    // The filters object keeps a pointer to this local, so it has to stay in scope until move
    // returns.
    const physx::PxFilterData queryData = shape->getQueryFilterData();
    physx::PxControllerFilters filters(&queryData, &m_ContactFilter, &GetControllerFilterCallback());
    filters.mFilterFlags = physx::PxQueryFlags(7);
    const PhysicsManager* manager = GetPhysicsManager();
    const float elapsed = ElapsedSinceLastMove(manager != nullptr ? manager->GetSimulatedTime() : 0.0, m_LastMoveTime);
    const physx::PxControllerCollisionFlags flags =
        controller->move(physx::PxVec3(motion.x, motion.y, motion.z), m_MinMoveDistance, elapsed, filters);
    const std::uint8_t result = static_cast<std::uint8_t>(flags);

    // Out of the shared list first: a handler's own move collects and
    // delivers its own hits.
    const int wasDisallowed = IsImmediateDestructionDisallowed();
    // Holds off immediate destruction while handlers run, as this loop still uses the object. Both
    // exits put back the earlier value rather than 0, so a Move nested in a handler does not lift
    // the outer call's hold.
    SetDisallowImmediateDestruction(1);
    std::vector<ControllerHitRecord> records;
    GetControllerHitReport().TakeRecords(records);
    for (const ControllerHitRecord& record : records)
    {
        ScriptingObjectPtr hit = CreateControllerColliderHit(*this, record);
        MessageData data = MessageData::FromPointer(hit, kMessageOnControllerColliderHit.parameterKind);
        DeliverMessage(kMessageOnControllerColliderHit, data);
        // With the controller gone, the remaining hits, the fall speed reset and the transform
        // write are all skipped.
        if (GetController() == nullptr)
        {
            // A handler disabled or destroyed the controller.
            SetDisallowImmediateDestruction(wasDisallowed);
            return result;
        }
    }
    SetDisallowImmediateDestruction(wasDisallowed);

    // This flag reports contact below. Without the reset the fall speed would go on growing while
    // standing, and walking off a ledge would start at that speed. An upward speed is kept.
    if ((result & 4) != 0 && m_FallSpeed < 0.0f)
        m_FallSpeed = 0.0f;
    // Read after the messages, so movement made by a handler's own Move is included.
    const physx::PxExtendedVec3& position = controller->getPosition();
    if (Transform* transform = GetTransformPtr())
    {
        MessageDispatchTable* table = GetMessageDispatchTable();
        const int message = kMessageOnTransformChanged.messageIndex;
        // The transform-changed message is switched off around the write; otherwise
        // TransformChanged would set the position on the controller again and clear m_FallSpeed on
        // every move. The switch covers the whole class, so it is held for this one call only, and
        // it is turned back on only if it was on before.
        const bool handled = table != nullptr && table->HasMessageCallback(kClassID, message);
        if (handled)
            table->SetClassHandlesMessage(kClassID, message, false);
        transform->MoveLocalPointTo(
            Vector3f(static_cast<float>(position.x), static_cast<float>(position.y), static_cast<float>(position.z)),
            m_Center);
        if (handled)
            table->SetClassHandlesMessage(kClassID, message, true);
    }
    return result;
}

// Applies an animation's root motion through Move, so it collides like any other motion. While
// disabled it returns without setting handled.
void CharacterController::OnAnimatorMoveBuiltin(RootMotionRecord& motion)
{
    if (!GetEnabled())
        return;
    const TimeManager* time = GetTimeManager();
    const PhysicsManager* manager = GetPhysicsManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float gravityY = manager != nullptr ? manager->GetGravity().y : 0.0f;
    m_FallSpeed += dt * gravityY;
    const float weight = std::clamp(motion.gravityWeight, 0.0f, 1.0f);
    Vector3f displacement = motion.deltaPosition;
    // Blends falling with the animation's own vertical motion by weight. From rest, with dt 0.02
    // and gravity -9.81, the fall speed becomes -0.1962 and the full fall -0.003924; at weight 0.5
    // and an animated rise of 0.01, y is 0.003038. The fall speed builds up even at weight 0.
    displacement.y = dt * m_FallSpeed * weight + motion.deltaPosition.y * (1.0f - weight);
    Move(displacement);
    if (Transform* transform = GetTransformPtr())
        transform->SetRotation(motion.targetRotation);
    motion.handled = 1;
}
