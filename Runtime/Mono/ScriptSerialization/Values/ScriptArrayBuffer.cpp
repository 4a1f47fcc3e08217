/*
 * Copies managed arrays into native buffers and back, one element at a time. A conversion struct
 * chosen by element type gives the size of the managed element, the value of a new native element
 * and the two copy directions. FromManagedArray sizes the buffer and then fills it, while
 * ToManagedArray first settles which managed array to write into and then stores each element
 * there. The buffer code itself knows nothing about element kinds, so supporting another type
 * means a matching conversion and an instantiation at the end.
 */
#include "Runtime/Mono/ScriptSerialization/Values/ScriptArrayBuffer.h"

#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Strings/TempString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"

#include <cstring>
#include <string>

namespace
{
// How one element type moves between a managed array element and its native
// form. Plain values keep their bytes; the managed element has the native
// element's size.
template <class T> struct ScriptArrayElementConversion
{
    // The stride handed to ScriptingArrayElementAddress. It must be the size of the element inside
    // the managed array, which for reference types differs from sizeof(T).
    static constexpr std::size_t kManagedSize = sizeof(T);
    static T Default() { return T(); }
    static void FromManaged(const void* managed, T& native)
    {
        // A raw byte copy is valid only for types without owned storage. A type that owns memory
        // or is a managed reference needs its own specialization below.
        std::memcpy(&native, managed, sizeof(T));
    }
    static void ToManaged(const T& native, void* managed, ScriptingClassPtr, ScriptingClassPtr,
                          std::uint32_t)
    {
        std::memcpy(managed, &native, sizeof(T));
    }
};

// A new quaternion element is zero, not the identity.
template <> Quaternionf ScriptArrayElementConversion<Quaternionf>::Default()
{
    // Only this member is specialized; size and byte copies still come from the primary template.
    return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
}

ScriptingObjectPtr ReadManagedReference(const void* managed)
{
    ScriptingObjectPtr object = nullptr;
    std::memcpy(&object, managed, sizeof(object));
    return object;
}

void WriteManagedReference(void* managed, ScriptingObjectPtr object)
{
    std::memcpy(managed, &object, sizeof(object));
}

template <> struct ScriptArrayElementConversion<TempString>
{
    // The array holds string references, so the stride is that of a pointer and not of TempString.
    static constexpr std::size_t kManagedSize = sizeof(ScriptingStringPtr);
    static TempString Default() { return TempString(); }
    // Up to the first zero byte: a string with U+0000 in it is cut there.
    static void FromManaged(const void* managed, TempString& native)
    {
        auto* string = reinterpret_cast<ScriptingStringPtr>(ReadManagedReference(managed));
        // Native is left untouched for null, so an element that Resize has just created stays
        // empty.
        if (string == nullptr)
            return;
        const std::string text = ScriptingStringToUTF8(string);
        // The length is measured by strlen and not taken from text.size(): the characters a, b,
        // U+0000, c give length 2.
        native.Init(text.c_str(), std::strlen(text.c_str()));
    }
    static void ToManaged(const TempString& native, void* managed, ScriptingClassPtr,
                          ScriptingClassPtr, std::uint32_t)
    {
        // Null is not restored: an element read from a null string is empty here and is written as
        // a new string.
        WriteManagedReference(
            managed, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(native.c_str())));
    }
};

// AnimationCurve, Gradient, RectOffset and GUIStyle: managed objects that
// wrap their native value.
template <class T> struct EngineValueElementConversion
{
    static constexpr std::size_t kManagedSize = sizeof(ScriptingObjectPtr);
    static T Default() { return T(); }
    static void FromManaged(const void* managed, T& native)
    {
        ScriptingObjectPtr object = ReadManagedReference(managed);
        // The class is taken from the object itself, so null has to be skipped before asking for
        // it. The callee gets the address of the local reference, not the object.
        if (object != nullptr)
            ManagedToEngineValue(ScriptingObjectGetClass(object), &object, native);
    }
    static void ToManaged(const T& native, void* managed, ScriptingClassPtr elementClass,
                          ScriptingClassPtr, std::uint32_t)
    {
        // The element itself is the reference: a null one gets its new object.
        ScriptingObjectPtr object = ReadManagedReference(managed);
        EngineValueToManaged(elementClass, native, &object);
        // EngineValueToManaged may have put a new object into the local copy. Without this store a
        // null array element would stay null.
        WriteManagedReference(managed, object);
    }
};

// The empty body inherits everything. Without this specialization the primary template would copy
// sizeof(AnimationCurve) raw bytes over an element that is just a reference. The three below exist
// for the same reason.
template <>
struct ScriptArrayElementConversion<AnimationCurve> : EngineValueElementConversion<AnimationCurve>
{
};
template <> struct ScriptArrayElementConversion<Gradient> : EngineValueElementConversion<Gradient>
{
};
template <>
struct ScriptArrayElementConversion<RectOffset> : EngineValueElementConversion<RectOffset>
{
};
template <> struct ScriptArrayElementConversion<GUIStyle> : EngineValueElementConversion<GUIStyle>
{
};

template <> struct ScriptArrayElementConversion<ScriptReferenceElement>
{
    static constexpr std::size_t kManagedSize = sizeof(ScriptingObjectPtr);
    static ScriptReferenceElement Default() { return ScriptReferenceElement(); }
    static void FromManaged(const void* managed, ScriptReferenceElement& native)
    {
        // There is no null test here, unlike in the conversions above: the ID for a null reference
        // is whatever GetInstanceIDFromScriptingWrapper returns.
        native.instanceID = GetInstanceIDFromScriptingWrapper(ReadManagedReference(managed));
    }
    // An ID that names no object gives null.
    static void ToManaged(const ScriptReferenceElement& native, void* managed, ScriptingClassPtr,
                          ScriptingClassPtr referenceClass, std::uint32_t transferFlags)
    {
        // This is the one conversion that uses the class and flags given to the buffer's
        // constructor, so a reference buffer that is written back must be constructed with them.
        WriteManagedReference(managed,
                              InstanceIDToScriptingObject(native.instanceID, referenceClass,
                                                          static_cast<int>(transferFlags)));
    }
};
} // namespace

template <class T> void ScriptArrayBuffer<T>::FromManagedArray(const ScriptArraySlot& slot)
{
    typedef ScriptArrayElementConversion<T> Conversion;
    // A null array or a length of zero or less counts as empty: the buffer shrinks to nothing and
    // the loop does not run.
    const std::int32_t length = slot.array != nullptr && slot.length > 0 ? slot.length : 0;
    Resize(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i)
    {
        const void* managed = ScriptingArrayElementAddress(slot.array, i, Conversion::kManagedSize);
        Conversion::FromManaged(managed, m_Elements[static_cast<std::size_t>(i)]);
    }
}

template <class T>
void ScriptArrayBuffer<T>::ToManagedArray(ScriptArraySlot& slot, ScriptingClassPtr elementClass)
{
    typedef ScriptArrayElementConversion<T> Conversion;
    const auto count = static_cast<std::int32_t>(m_Elements.size());
    // Reusing the array keeps its identity and, for engine values, the objects already in it. A
    // buffer of 3 reuses an array of 3 but replaces one of 4, and the elements of the new array
    // start out null.
    if (slot.array == nullptr || slot.length != count)
    {
        slot.array = ScriptingArrayNew(elementClass, count);
        // Array and length change together, because the comparison above trusts the slot's length
        // and does not ask the array.
        slot.length = count;
    }
    for (std::int32_t i = 0; i < count; ++i)
    {
        void* managed = ScriptingArrayElementAddress(slot.array, i, Conversion::kManagedSize);
        // Two classes are passed: elementClass, from the caller, types new engine value objects,
        // and m_ElementClass, from the constructor, is used to look up references.
        Conversion::ToManaged(m_Elements[static_cast<std::size_t>(i)], managed, elementClass,
                              m_ElementClass, m_TransferFlags);
    }
}

template <class T> void ScriptArrayBuffer<T>::Resize(std::size_t count)
{
    if (count <= m_Elements.size())
    {
        m_Elements.resize(count);
        return;
    }
    // Existing elements keep their values. Growing from 3 to 5 leaves the first three alone and
    // gives the last two the conversion's default, which is how new quaternions become zero.
    m_Elements.resize(count, ScriptArrayElementConversion<T>::Default());
}

// The header only declares the larger members, so a buffer of a type missing from this list
// compiles in its user and then fails to link.
template class ScriptArrayBuffer<TempString>;
template class ScriptArrayBuffer<std::uint8_t>;
template class ScriptArrayBuffer<std::uint16_t>;
template class ScriptArrayBuffer<std::uint32_t>;
template class ScriptArrayBuffer<std::uint64_t>;
template class ScriptArrayBuffer<float>;
template class ScriptArrayBuffer<double>;
template class ScriptArrayBuffer<Vector3f>;
template class ScriptArrayBuffer<Vector2f>;
template class ScriptArrayBuffer<Vector4f>;
template class ScriptArrayBuffer<Rectf>;
template class ScriptArrayBuffer<Quaternionf>;
template class ScriptArrayBuffer<Matrix4x4f>;
template class ScriptArrayBuffer<AABB>;
template class ScriptArrayBuffer<ColorRGBAf>;
template class ScriptArrayBuffer<ColorRGBA32>;
template class ScriptArrayBuffer<AnimationCurve>;
template class ScriptArrayBuffer<Gradient>;
template class ScriptArrayBuffer<RectOffset>;
template class ScriptArrayBuffer<GUIStyle>;
template class ScriptArrayBuffer<ScriptReferenceElement>;
