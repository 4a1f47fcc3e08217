/*
 * Builds a managed collision object by writing straight into its memory instead of going through
 * managed setters or constructor arguments. CreateCollisionRecord takes the two managed classes
 * from the scripting manager's common class table and checks them. It then reads where the
 * collision class keeps its first five instance fields and copies one value into each with Store.
 * Contacts are assembled as native ContactPointValue structs and copied whole into the elements of
 * a managed array. The native code thus depends on the declaration order of the managed fields and
 * on the byte layout of the contact struct; all checks on these run before anything is allocated.
 */
#include "Runtime/Mono/CollisionRecord.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// Tested against the flags the runtime reports for a field. It is the static bit of the CLI field
// attributes, which constants carry too, so both are left out of the layout.
constexpr std::uint32_t kFieldStatic = 0x10;
// One slot for each value CreateCollisionRecord stores: impulse, relative velocity, rigidbody,
// collider and contact array, in that order. A change here must go together with the Store calls
// and with the managed class.
constexpr int kCollisionFieldCount = 5;
// Used three times as the same size: for the native struct, for the value size the runtime
// reports, and as the stride when addressing array elements. All three have to agree for the raw
// copies to land correctly.
constexpr std::size_t kContactPointSize = 32;

// The managed value of one contact point.
struct ContactPointValue
{
    // Member order is part of the contract, because the struct is copied byte for byte over a
    // managed array element and is filled by position in CreateCollisionRecord.
    Vector3f point;
    Vector3f normal;
    std::int32_t thisColliderID;
    std::int32_t otherColliderID;
};
// These assertions pin the native side at compile time: two vectors of 12 bytes and two 4-byte
// IDs, 12 + 12 + 4 + 4 = 32, with no padding. The managed side is only compared by total size at
// run time, so swapping two managed fields of equal size would go unnoticed.
static_assert(offsetof(ContactPointValue, point) == 0);
static_assert(offsetof(ContactPointValue, normal) == 12);
static_assert(offsetof(ContactPointValue, thisColliderID) == 24);
static_assert(offsetof(ContactPointValue, otherColliderID) == 28);
static_assert(sizeof(ContactPointValue) == kContactPointSize);

// Lets a contact side without a collider be written as kInstanceIDNone, so the caller needs no
// null test of its own.
InstanceID InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
}

// The offsets of the class's first instance fields, in declaration order.
bool InstanceFieldOffsets(ScriptingClassPtr klass, std::int32_t (&offsets)[kCollisionFieldCount])
{
    // The list is needed only during this call, so it comes from the temporary allocator.
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ScriptingClassGetFields(klass, fields);
    int found = 0;
    for (ScriptingFieldPtr field : fields)
    {
        // Static fields are not stored inside an instance. Counting one would move every later
        // value into the wrong slot, so a static declared between two instance fields leaves the
        // numbering unchanged.
        if ((ScriptingFieldGetFlags(field) & kFieldStatic) != 0)
            continue;
        // The return right after the fifth entry keeps `found` within the array: it runs from 0 to
        // 4 as an index. A class with seven instance fields yields its first five offsets and the
        // other two are never looked at.
        offsets[found++] = ScriptingFieldGetOffset(field);
        if (found == kCollisionFieldCount)
            return true;
    }
    // Reached with fewer than five instance fields. The array is then only partly written, so the
    // caller must not read it after a false result.
    return false;
}

// Copies the bytes of `value` to `offset`, counted from the start of the object itself. Nothing
// here compares T with the managed field, so the caller must pass a type of exactly the field's
// size. For wrappers and arrays T is the pointer type, and the reference is copied, not what it
// points to.
template <class T> void Store(ScriptingObjectPtr object, std::int32_t offset, const T& value)
{
    std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(T));
}
} // namespace

// Validates everything first, then allocates the record, then fills its fields in declaration
// order with the contact array last. The pair is only read, and its `contacts` must hold at least
// `contactCount` entries for the duration of the call.
ScriptingObjectPtr CreateCollisionRecord(const CollisionContactPair& pair)
{
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    ORVIX_CHECK(scripting != nullptr, nullptr, "CreateCollisionRecord: no scripting manager");
    ScriptingClassPtr collisionClass = scripting->GetCommonClasses().m_Collision;
    ScriptingClassPtr contactClass = scripting->GetCommonClasses().m_ContactPoint;
    // Both classes are optional rows of the common class table, so a null here is a normal outcome
    // of loading that table and has to be tested before use.
    ORVIX_CHECK(collisionClass != nullptr && contactClass != nullptr, nullptr,
                "CreateCollisionRecord: the Collision or ContactPoint class is missing");
    // The loop below copies 32 bytes per element. With a smaller managed struct each copy would
    // run into the next element, and the last one past the end of the array; a larger one would
    // leave the elements misaligned with the stride.
    ORVIX_CHECK(ScriptingClassValueSize(contactClass) ==
                    static_cast<std::int32_t>(kContactPointSize),
                nullptr, "CreateCollisionRecord: a ContactPoint is not %zu bytes",
                kContactPointSize);
    std::int32_t offsets[kCollisionFieldCount];
    ORVIX_CHECK(InstanceFieldOffsets(collisionClass, offsets), nullptr,
                "CreateCollisionRecord: the Collision class has fewer than %d fields",
                kCollisionFieldCount);
    // 0x7FFFFFFF is the largest 32-bit signed value. The test keeps the later cast of the count
    // from turning into a negative or shortened length.
    ORVIX_CHECK(pair.contactCount <= 0x7FFFFFFF, nullptr,
                "CreateCollisionRecord: %zu contacts are more than an array holds",
                pair.contactCount);

    ScriptingObjectPtr record = ScriptingObjectNew(collisionClass);
    if (record == nullptr)
        return nullptr;
    // The receiver sees the other side, and the velocity and normals from its own side.
    const int other = pair.receiverIsSecond ? 0 : 1;
    // The two indices are always 0 and 1 in some order. When the second side receives, other is 0
    // and self is 1; otherwise other is 1 and self is 0.
    const int self = 1 - other;
    const float direction = pair.receiverIsSecond ? -1.0f : 1.0f;
    // The velocity flips in the opposite case to the normals. It is stored as seen from the first
    // side, so a first-side receiver gets it negated (x of 2 becomes -2) with its normals
    // unchanged, while a second-side receiver gets it as stored with its normals negated.
    const Vector3f relativeVelocity =
        pair.receiverIsSecond ? pair.relativeVelocity : pair.relativeVelocity * -1.0f;
    // From here the index into `offsets` stands for the position of the field in the managed
    // class. Reordering the managed fields without changing these lines would put values of one
    // type into fields of another.
    Store(record, offsets[0], pair.impulse);
    Store(record, offsets[1], relativeVelocity);
    Store(record, offsets[2], GetOrCreateManagedWrapper(pair.rigidbodies[other]));
    Store(record, offsets[3], GetOrCreateManagedWrapper(pair.colliders[other]));

    const std::int32_t count = static_cast<std::int32_t>(pair.contactCount);
    // The array is requested even for a count of zero. The loop is then skipped, so the pair's
    // `contacts` pointer is not read at all in that case.
    ScriptingArrayPtr contacts = ScriptingArrayNew(contactClass, count);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const CollisionContact& contact = pair.contacts[i];
        // Self and other are picked per contact with the same indices as for the pair, so the IDs
        // match the side the record was built for. With the second side receiving, thisColliderID
        // comes from colliders[1] and otherColliderID from colliders[0].
        const ContactPointValue value = {contact.point, contact.normal * direction,
                                         InstanceIDOf(contact.colliders[self]),
                                         InstanceIDOf(contact.colliders[other])};
        std::memcpy(ScriptingArrayElementAddress(contacts, i, kContactPointSize), &value,
                    kContactPointSize);
    }
    Store(record, offsets[4], contacts);
    return record;
}
