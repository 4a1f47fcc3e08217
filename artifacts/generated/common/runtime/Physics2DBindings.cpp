// Native bodies of OrvixEngine.Physics2D, Collider2D and BoxCollider2D.
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DQuery.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// The script RaycastHit2D: the five values, then the collider's wrapper.
struct ScriptRaycastHit2D
{
    // Field order and types are a contract with the script struct, because RaycastAll copies these
    // values into a script array byte for byte. Reordering, inserting or resizing a field here
    // needs the same change on the script side.
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    ScriptingObjectPtr collider;
};
// Three vectors of 8 bytes, two floats of 4 and one 8-byte pointer make 24 + 8 + 8 = 40, with no
// padding. A build with 4-byte pointers would come to 36 and stop here instead of copying elements
// at the wrong stride.
static_assert(sizeof(ScriptRaycastHit2D) == 40);

// Shared by both raycast bodies. Apart from copying the numbers it fetches the collider's managed
// wrapper, which may create a script object, so it should run only for hits that are really handed
// to script.
ScriptRaycastHit2D ToScriptHit2D(const RaycastHit2D& hit)
{
    // The initialisers are positional. Three members are vectors and two are floats, so swapping
    // two of the same type would still compile and silently exchange their values.
    return ScriptRaycastHit2D{hit.centroid, hit.point,    hit.normal,
                              hit.distance, hit.fraction, GetOrCreateManagedWrapper(hit.collider)};
}

// Looks the class up on each call rather than caching it, and answers null while there is no
// scripting manager.
ScriptingClassPtr ScriptClassOf2D(int classID)
{
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    return scripting != nullptr ? scripting->GetScriptingClassForClassID(classID) : nullptr;
}

// The vectors arrive by pointer and are read without a test, so origin and direction must not be
// null. Only the output pointer may be null, in which case the caller just gets the count.
int Physics2DInternalRaycastBody(const Vector2f* origin, const Vector2f* direction, float distance, int layerMask,
                                 float minDepth, float maxDepth, ScriptRaycastHit2D* hit)
{
    // A single local result matches the capacity of 1 passed to the query below. Raising that
    // capacity requires an array here.
    RaycastHit2D found;
    const int count =
        Physics2DQuery::Raycast(*origin, *direction, distance, layerMask, &found, 1, minDepth, maxDepth);
    // On a miss *hit is left as the caller had it, so the returned count has to be checked before
    // the hit is read.
    if (count > 0 && hit != nullptr)
        *hit = ToScriptHit2D(found);
    return count;
}

ScriptingArrayPtr Physics2DRaycastAllBody(const Vector2f* origin, const Vector2f* direction, float distance,
                                          int layerMask, float minDepth, float maxDepth)
{
    // The number of hits is not known beforehand, so the query fills a growable vector first and
    // the script array is then made at exactly that length.
    std::vector<RaycastHit2D> hits;
    Physics2DQuery::RaycastAll(*origin, *direction, distance, layerMask, hits, minDepth, maxDepth);
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    // Without a scripting manager the class stays null and is passed on as it is. The test after
    // the allocation handles an array that could not be made.
    ScriptingClassPtr hitClass = scripting != nullptr ? scripting->GetCommonClasses().m_RaycastHit2D : nullptr;
    const auto count = static_cast<std::int32_t>(hits.size());
    ScriptingArrayPtr array = ScriptingArrayNew(hitClass, count);
    if (array == nullptr)
        return nullptr;
    for (std::int32_t i = 0; i < count; ++i)
    {
        // The value is completed, wrapper included, before its element address is taken, so
        // creating the wrapper never happens between finding the address and writing to it.
        const ScriptRaycastHit2D value = ToScriptHit2D(hits[static_cast<std::size_t>(i)]);
        // Elements are structs stored inline, not references, hence the raw copy. The stride is
        // the asserted 40 bytes, so element 2 starts 80 bytes after element 0.
        std::memcpy(ScriptingArrayElementAddress(array, i, sizeof(ScriptRaycastHit2D)), &value,
                    sizeof(ScriptRaycastHit2D));
    }
    return array;
}

// Answers one collider or null. A null result simply means that the query found nothing at the
// point within the layer mask and depth range.
ScriptingObjectPtr Physics2DOverlapPointBody(const Vector2f* point, int layerMask, float minDepth, float maxDepth)
{
    Collider2D* collider = Physics2DQuery::OverlapPoint(*point, layerMask, minDepth, maxDepth);
    return collider != nullptr ? GetOrCreateManagedWrapper(collider) : nullptr;
}

// When nothing is found an array of length 0 is still requested, so null is answered only if the
// array itself could not be created.
ScriptingArrayPtr Physics2DOverlapPointAllBody(const Vector2f* point, int layerMask, float minDepth, float maxDepth)
{
    std::vector<Collider2D*> colliders;
    Physics2DQuery::OverlapPointAll(*point, layerMask, colliders, minDepth, maxDepth);
    const auto count = static_cast<std::int32_t>(colliders.size());
    // The element class is the base Collider2D, so wrappers of differing collider types can sit in
    // the same array.
    ScriptingArrayPtr array = ScriptingArrayNew(ScriptClassOf2D(Collider2D::kClassID), count);
    if (array == nullptr)
        return nullptr;
    // The elements here are object references, so they go in through the array's object setter and
    // not through the byte copy used for raycast hits.
    for (std::int32_t i = 0; i < count; ++i)
        ScriptingArraySetElementObject(array, i, GetOrCreateManagedWrapper(colliders[static_cast<std::size_t>(i)]));
    return array;
}

// The looked-up object is used without a null test, as in the other instance members below, so the
// checked lookup itself has to deal with a wrapper that has no native object. Any non-zero trigger
// counts as true.
void Collider2DSetIsTriggerBody(ScriptingObjectPtr self, ScriptingBool trigger)
{
    NativeFromScriptingWrapperChecked<Collider2D>(self)->SetIsTrigger(trigger != 0);
}

void Collider2DSetOffsetBody(ScriptingObjectPtr self, const Vector2f* offset)
{
    NativeFromScriptingWrapperChecked<Collider2D>(self)->SetOffset(*offset);
}

// Null without fixtures (disabled, inactive or degenerate) as well.
ScriptingObjectPtr Collider2DGetAttachedRigidbodyBody(ScriptingObjectPtr self)
{
    Rigidbody2D* rigidbody = NativeFromScriptingWrapperChecked<Collider2D>(self)->GetAttachedRigidbody();
    return rigidbody != nullptr ? GetOrCreateManagedWrapper(rigidbody) : nullptr;
}

// The lookup names BoxCollider2D rather than the base class because SetSize is called on the box
// type.
void BoxCollider2DSetSizeBody(ScriptingObjectPtr self, const Vector2f* size)
{
    NativeFromScriptingWrapperChecked<BoxCollider2D>(self)->SetSize(*size);
}

// The string is the name under which script finds the body, and the cast drops the signature.
// Neither a misspelt name nor a changed parameter list is caught by the compiler, so both must be
// kept in step with the script declaration by hand. The same holds for the registrations below.
void Register_OrvixEngine_Physics2D_INTERNAL_CALL_Internal_Raycast()
{
    AddInternalCall("OrvixEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
                    reinterpret_cast<const void*>(&Physics2DInternalRaycastBody));
}
void Register_OrvixEngine_Physics2D_INTERNAL_CALL_RaycastAll()
{
    AddInternalCall("OrvixEngine.Physics2D::INTERNAL_CALL_RaycastAll",
                    reinterpret_cast<const void*>(&Physics2DRaycastAllBody));
}
void Register_OrvixEngine_Physics2D_INTERNAL_CALL_OverlapPoint()
{
    AddInternalCall("OrvixEngine.Physics2D::INTERNAL_CALL_OverlapPoint",
                    reinterpret_cast<const void*>(&Physics2DOverlapPointBody));
}
void Register_OrvixEngine_Physics2D_INTERNAL_CALL_OverlapPointAll()
{
    AddInternalCall("OrvixEngine.Physics2D::INTERNAL_CALL_OverlapPointAll",
                    reinterpret_cast<const void*>(&Physics2DOverlapPointAllBody));
}
void Register_OrvixEngine_Collider2D_set_isTrigger()
{
    AddInternalCall("OrvixEngine.Collider2D::set_isTrigger",
                    reinterpret_cast<const void*>(&Collider2DSetIsTriggerBody));
}
void Register_OrvixEngine_Collider2D_INTERNAL_set_offset()
{
    AddInternalCall("OrvixEngine.Collider2D::INTERNAL_set_offset",
                    reinterpret_cast<const void*>(&Collider2DSetOffsetBody));
}
void Register_OrvixEngine_Collider2D_get_attachedRigidbody()
{
    AddInternalCall("OrvixEngine.Collider2D::get_attachedRigidbody",
                    reinterpret_cast<const void*>(&Collider2DGetAttachedRigidbodyBody));
}
void Register_OrvixEngine_BoxCollider2D_INTERNAL_set_size()
{
    AddInternalCall("OrvixEngine.BoxCollider2D::INTERNAL_set_size",
                    reinterpret_cast<const void*>(&BoxCollider2DSetSizeBody));
}

// A new binding needs its own entry here as well as its Register function, since this table is all
// that the list below is given.
const ScriptBindingRegistrationFunction kPhysics2DBindings[] = {
    &Register_OrvixEngine_Physics2D_INTERNAL_CALL_Internal_Raycast,
    &Register_OrvixEngine_Physics2D_INTERNAL_CALL_RaycastAll,
    &Register_OrvixEngine_Physics2D_INTERNAL_CALL_OverlapPoint,
    &Register_OrvixEngine_Physics2D_INTERNAL_CALL_OverlapPointAll,
    &Register_OrvixEngine_Collider2D_set_isTrigger,
    &Register_OrvixEngine_Collider2D_INTERNAL_set_offset,
    &Register_OrvixEngine_Collider2D_get_attachedRigidbody,
    &Register_OrvixEngine_BoxCollider2D_INTERNAL_set_size,
};
// A namespace-scope object, so the table is handed over during static initialisation, without an
// explicit call from this code.
const ScriptBindingRegistrationList s_Physics2DBindings(kPhysics2DBindings);
} // namespace
