// The script forms of the physics records: one builder of the managed
// Collision (the scripting bridge's), and the managed RaycastHit arrays of
// the multi-hit queries. Main thread.
#include "Runtime/Physics/Manager/PhysicsScriptForms.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Mono/CollisionRecord.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"

#include <cstring>

// Turns native physics records into managed objects for scripts. A collision is first unpacked
// into a contact pair on the stack, from which the managed object is built; ray hits are copied as
// raw bytes into a managed array, which works only while both sides lay RaycastHit out alike. Both
// use the collider calls held by PhysicsManager: without them the collision form reports and
// returns null, while the hit form goes on with null colliders.
ScriptingObjectPtr ConvertCollisionToScript(const PhysicsCollisionRecord& record)
{
    ORVIX_CHECK(PhysicsManager::GetColliderCalls() != nullptr, nullptr, "ConvertCollisionToScript: no collider classes are registered");
    CollisionContact contacts[PhysicsCollisionRecord::kMaxContactPoints];
    CollisionContactPair pair;
    MakeCollisionContactPair(record, *PhysicsManager::GetColliderCalls(), contacts, pair);
    return CreateCollisionRecord(pair);
}

ScriptingArrayPtr RaycastHitsToScriptArray(const dynamic_array<RaycastHit>& hits)
{
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    ORVIX_CHECK(scripting != nullptr, nullptr, "RaycastHitsToScriptArray: no scripting manager");
    ScriptingClassPtr hitClass = scripting->GetCommonClasses().m_RaycastHit;
    // The array is filled in steps of sizeof(RaycastHit), so a different size would misplace every
    // element after the first. Only the size is tested; the order of the fields has to be kept
    // equal by hand.
    ORVIX_CHECK(hitClass != nullptr && ScriptingClassValueSize(hitClass) == static_cast<std::int32_t>(sizeof(RaycastHit)),
                nullptr, "RaycastHitsToScriptArray: the RaycastHit class is missing or not %zu bytes",
                sizeof(RaycastHit));
    const auto count = static_cast<std::int32_t>(hits.size());
    ScriptingArrayPtr array = ScriptingArrayNew(hitClass, count);
    if (array == nullptr)
        return nullptr;
    const PhysicsColliderCalls* calls = PhysicsManager::GetColliderCalls();
    for (std::int32_t i = 0; i < count; ++i)
    {
        // Works on a copy, so the caller's list keeps its native collider pointers.
        RaycastHit value = hits[static_cast<std::size_t>(i)];
        // The collider field holds the managed wrapper once in script memory.
        Object* collider = value.collider != nullptr && calls != nullptr ? &calls->colliderComponent(*value.collider)
                                                                         : nullptr;
        ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(collider);
        static_assert(sizeof(wrapper) == sizeof(value.collider));
        // From here value.collider holds a managed reference, not a Collider, and must not be
        // dereferenced as one. The assertion above ensures that the reference fills the field
        // exactly.
        std::memcpy(&value.collider, &wrapper, sizeof(wrapper));
        std::memcpy(ScriptingArrayElementAddress(array, i, sizeof(RaycastHit)), &value, sizeof(RaycastHit));
    }
    return array;
}
