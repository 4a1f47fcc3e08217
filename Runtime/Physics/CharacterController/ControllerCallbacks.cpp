/*
 * Answers the physics library's callbacks while a capsule moves. Both kinds of touch end in
 * AddHit, which appends to one list shared by the controllers; the list grows until TakeRecords
 * empties it, so it has to be taken after a move to keep touches of different moves apart. The two
 * filters decide beforehand what can be touched, and both combine the layer matrix with the
 * ignored collider pairs held by the physics manager.
 */
#include "Runtime/Physics/CharacterController/ControllerCallbacks.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics/CharacterController/CharacterController.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"

namespace
{
ControllerHitReport s_ControllerHitReport;
ControllerFilterCallback s_ControllerFilterCallback;

// The low byte of a shape's word0 carries its layer, so 0x0305 gives layer 5.
constexpr std::uint32_t kControllerLayerByte = 0xFFu;

Vector3f FromPx(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Without a GameObject the controller counts as being on layer 0.
int LayerOf(const CharacterController& controller)
{
    const Orvix::GameObject* gameObject = controller.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<int>(gameObject->GetLayer()) : 0;
}

physx::PxShape* OnlyShapeOf(const physx::PxController& controller)
{
    physx::PxRigidDynamic* actor = controller.getActor();
    physx::PxShape* shape = nullptr;
    // The buffer has room for one shape, so the call returns 0 or 1.
    if (actor == nullptr || actor->getShapes(&shape, 1, 0) != 1)
        return nullptr;
    return shape;
}

bool LayersIgnoreEachOther(const PhysicsManager& manager, const physx::PxFilterData& a,
                           const physx::PxFilterData& b)
{
    return manager.GetIgnoreLayerCollision(static_cast<int>(a.word0 & kControllerLayerByte),
                                           static_cast<int>(b.word0 & kControllerLayerByte));
}
} // namespace

ControllerHitReport& GetControllerHitReport()
{
    return s_ControllerHitReport;
}

ControllerFilterCallback& GetControllerFilterCallback()
{
    return s_ControllerFilterCallback;
}

void ControllerHitReport::onShapeHit(const physx::PxControllerShapeHit& hit)
{
    // A shape without a collider is still recorded, with a null collider, so readers of the
    // records must check for it.
    AddHit(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr);
}

void ControllerHitReport::onControllerHit(const physx::PxControllersHit& hit)
{
    // The void pointer has to be cast to CharacterController before it becomes a Collider,
    // matching how the other callbacks read the same user data.
    AddHit(hit, hit.other != nullptr ? static_cast<CharacterController*>(hit.other->getUserData()) : nullptr);
}

void ControllerHitReport::AddHit(const physx::PxControllerHit& hit, Collider* collider)
{
    const auto* mover = hit.controller != nullptr ? static_cast<CharacterController*>(hit.controller->getUserData())
                                                  : nullptr;
    // Checked per touch, so a move nobody listens to builds up no records.
    const Orvix::GameObject* gameObject = mover != nullptr ? mover->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr || !gameObject->WillHandleMessage(kMessageOnControllerColliderHit))
        return;
    // The library gives the position in double precision; it is narrowed to float here.
    m_Records.push_back(ControllerHitRecord{
        collider,
        Vector3f(static_cast<float>(hit.worldPos.x), static_cast<float>(hit.worldPos.y),
                 static_cast<float>(hit.worldPos.z)),
        FromPx(hit.worldNormal), FromPx(hit.dir), hit.length});
}

void ControllerHitReport::TakeRecords(std::vector<ControllerHitRecord>& out)
{
    // Cleared before the swap, since the caller's buffer becomes the new list and old entries
    // would come back as touches. Swapping also reuses both allocations.
    out.clear();
    out.swap(m_Records);
}

bool ControllerFilterCallback::filter(const physx::PxController& a, const physx::PxController& b)
{
    const auto* first = static_cast<const CharacterController*>(a.getUserData());
    const auto* second = static_cast<const CharacterController*>(b.getUserData());
    const PhysicsManager* manager = GetPhysicsManager();
    if (first == nullptr || second == nullptr || manager == nullptr)
        return true;
    // The GameObjects' layers are asked first, then the layers and pairs stored in the shapes'
    // filter data; either can rule the contact out.
    if (manager->GetIgnoreLayerCollision(LayerOf(*first), LayerOf(*second)))
        return false;
    const physx::PxShape* shapeA = OnlyShapeOf(a);
    const physx::PxShape* shapeB = OnlyShapeOf(b);
    if (shapeA == nullptr || shapeB == nullptr)
        return true;
    const physx::PxFilterData dataA = shapeA->getQueryFilterData();
    const physx::PxFilterData dataB = shapeB->getQueryFilterData();
    return !LayersIgnoreEachOther(*manager, dataA, dataB) && !PhysicsManager::IsColliderPairIgnored(dataA, dataB);
}

// filterData describes the moving controller, while the other side is read from the touched shape.
physx::PxQueryHitType::Enum ControllerContactFilter::preFilter(const physx::PxFilterData& filterData,
                                                               const physx::PxShape* shape,
                                                               const physx::PxRigidActor*, physx::PxHitFlags&)
{
    // The capsule starts each sweep inside its own shape and would block itself.
    if (shape == m_OwnShape)
        return physx::PxQueryHitType::eNONE;
    if (shape == nullptr)
        return physx::PxQueryHitType::eBLOCK;
    const physx::PxFilterData other = shape->getQueryFilterData();
    if (const PhysicsManager* manager = GetPhysicsManager())
    {
        if (LayersIgnoreEachOther(*manager, filterData, other))
            return physx::PxQueryHitType::eNONE;
    }
    if (PhysicsManager::IsColliderPairIgnored(filterData, other))
        return physx::PxQueryHitType::eNONE;
    // Colliders on the controller's own Transform or below it never block.
    const Collider* self = Collider::FromFilterData(filterData);
    const Collider* touched = Collider::FromFilterData(other);
    const Transform* own = self != nullptr ? self->GetTransformPtr() : nullptr;
    if (own != nullptr && touched != nullptr)
    {
        // The walk starts at the touched collider's own Transform: a collider on the same object
        // matches at once, a grandchild at the third step.
        for (const Transform* t = touched->GetTransformPtr(); t != nullptr; t = t->GetParent())
            if (t == own)
                return physx::PxQueryHitType::eNONE;
    }
    return physx::PxQueryHitType::eBLOCK;
}
