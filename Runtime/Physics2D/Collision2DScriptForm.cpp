/*
 * Builds the managed Collision2D object that one side of a contact pair receives, out of the
 * native record of that pair. The object and its contact array are filled by raw memory copies, so
 * the code depends on the managed layout: fields are found by their position in the class, not by
 * name. The class, size and field checks run before the first allocation, and a failed one yields
 * null. The caller sets record.fromA to the receiving side beforehand, as it decides which values
 * are swapped and turned.
 */
#include "Runtime/Physics2D/Collision2DScriptForm.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Internal/CollisionListener2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cstdint>
#include <cstring>

namespace
{
constexpr std::uint32_t kCollision2DStaticField = 0x10;
// rigidbody, collider, contacts, relative velocity, enabled.
constexpr int kCollision2DFieldCount = 5;

// Copied byte for byte into the managed array, so the order and size of the members must match the
// managed struct. With 8-byte vectors and 8-byte pointers that makes 32 bytes.
struct ContactPoint2DValue
{
    Vector2f point;
    Vector2f normal;
    ScriptingObjectPtr collider;
    ScriptingObjectPtr otherCollider;
};

// Takes the first five instance fields in the order the runtime lists them, so offsets[i] means
// the i-th such field. Further fields are ignored; on false the array is only partly filled.
bool Collision2DFieldOffsets(ScriptingClassPtr klass, std::int32_t (&offsets)[kCollision2DFieldCount])
{
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ScriptingClassGetFields(klass, fields);
    int found = 0;
    for (ScriptingFieldPtr field : fields)
    {
        // A static field has no place inside the instance, and counting it would shift all later
        // positions.
        if ((ScriptingFieldGetFlags(field) & kCollision2DStaticField) != 0)
            continue;
        offsets[found++] = ScriptingFieldGetOffset(field);
        if (found == kCollision2DFieldCount)
            return true;
    }
    return false;
}

// T decides how many bytes are written, so it must be as wide as the managed field.
template <class T> void StoreCollision2DField(ScriptingObjectPtr object, std::int32_t offset, const T& value)
{
    std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(T));
}

ScriptingObjectPtr WrapperOf2D(Object* object)
{
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}
} // namespace

ScriptingObjectPtr CreateCollision2DObject(const Collision2DRecord& record)
{
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    ORVIX_CHECK(scripting != nullptr, nullptr, "CreateCollision2D: no scripting manager");
    ScriptingClassPtr collisionClass = scripting->GetCommonClasses().m_Collision2D;
    ScriptingClassPtr contactClass = scripting->GetCommonClasses().m_ContactPoint2D;
    ORVIX_CHECK(collisionClass != nullptr && contactClass != nullptr, nullptr,
                "CreateCollision2D: the Collision2D or ContactPoint2D class is missing");
    ORVIX_CHECK(ScriptingClassValueSize(contactClass) == static_cast<std::int32_t>(sizeof(ContactPoint2DValue)),
                nullptr, "CreateCollision2D: a ContactPoint2D is not %zu bytes", sizeof(ContactPoint2DValue));
    std::int32_t offsets[kCollision2DFieldCount];
    ORVIX_CHECK(Collision2DFieldOffsets(collisionClass, offsets), nullptr,
                "CreateCollision2D: the Collision2D class has fewer than %d fields", kCollision2DFieldCount);

    ScriptingObjectPtr object = ScriptingObjectNew(collisionClass);
    if (object == nullptr)
        return nullptr;
    // A's side sees B, with the values turned towards itself.
    const bool fromA = record.fromA != 0;
    // The record holds the velocity of B minus that of A. With A at (3, 0) and B at (1, 0) it
    // stores (-2, 0): B's side gets that unchanged, A's side gets (2, 0).
    const float sign = fromA ? -1.0f : 1.0f;
    Collider2D* self = fromA ? record.colliderA : record.colliderB;
    Collider2D* other = fromA ? record.colliderB : record.colliderA;
    ScriptingObjectPtr otherWrapper = WrapperOf2D(other);
    ScriptingObjectPtr selfWrapper = WrapperOf2D(self);
    StoreCollision2DField(object, offsets[0], WrapperOf2D(fromA ? record.rigidbodyB : record.rigidbodyA));
    StoreCollision2DField(object, offsets[1], otherWrapper);

    // Keeps the index inside the record's two point slots: -1 becomes 0, 3 becomes 2. Zero gives
    // an empty array.
    const int count = record.pointCount < 0 ? 0 : (record.pointCount > 2 ? 2 : record.pointCount);
    ScriptingArrayPtr contacts = ScriptingArrayNew(contactClass, count);
    for (int i = 0; i < count; ++i)
    {
        const ContactPoint2DValue value = {record.points[i], record.normal * sign, otherWrapper, selfWrapper};
        std::memcpy(ScriptingArrayElementAddress(contacts, i, sizeof(ContactPoint2DValue)), &value,
                    sizeof(ContactPoint2DValue));
    }
    StoreCollision2DField(object, offsets[2], contacts);
    StoreCollision2DField(object, offsets[3], record.relativeVelocity * sign);
    StoreCollision2DField(object, offsets[4], record.enabled);
    return object;
}
