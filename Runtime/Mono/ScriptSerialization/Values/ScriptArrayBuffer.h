// Native buffers of script array elements. Field commands never transfer a
// managed array element by element in place: they copy it into a buffer of
// the native element type, transfer the buffer, and (reading kinds) copy the
// buffer back into a managed array. A buffer lives on its command's stack,
// takes temporary memory (label TempAlloc) and is freed on the same thread.
//
// Element types and what a new element holds: TempString (empty); 8-, 16-,
// 32- and 64-bit integers, float, double (0); Vector3f, Vector2f, Vector4f,
// Rectf, Quaternionf, Matrix4x4f, AABB, ColorRGBAf, ColorRGBA32 (zeros);
// AnimationCurve, Gradient, RectOffset, GUIStyle (their defaults);
// ScriptReferenceElement (instance ID 0).
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCommands.h"

#include <cstddef>
#include <cstdint>

// An object reference element: the instance ID its managed wrapper holds.
struct ScriptReferenceElement
{
    InstanceID instanceID = kInstanceIDNone;
};

template <class T> class ScriptArrayBuffer
{
public:
    // Reference buffers look objects up with the element class and the
    // transfer's flags (no loading under kInstanceIDLookupNoLoading).
    explicit ScriptArrayBuffer(ScriptingClassPtr elementClass = nullptr,
                               std::uint32_t transferFlags = 0)
        : m_Elements(kMemTempAlloc), m_ElementClass(elementClass), m_TransferFlags(transferFlags)
    {
    }
    ScriptArrayBuffer(const ScriptArrayBuffer&) = delete;
    ScriptArrayBuffer& operator=(const ScriptArrayBuffer&) = delete;
    ~ScriptArrayBuffer() { Destroy(); }

    // Resizes to the slot's length and converts every element: null strings,
    // engine values and references leave the new element's value. The slot
    // must hold an array (writers replace a null one by an empty one).
    void FromManagedArray(const ScriptArraySlot& slot);
    // Makes the slot hold an array of this buffer's count, reusing its array
    // when the length is equal, else a new one of the element class; strings
    // become new managed strings, engine values go into the elements'
    // objects (null elements get new ones), references become wrappers or
    // null.
    void ToManagedArray(ScriptArraySlot& slot, ScriptingClassPtr elementClass);
    // Grows with new elements or destroys the ones past count.
    void Resize(std::size_t count);
    // Destroys the elements and frees the storage.
    void Destroy() { m_Elements.clear_dealloc(); }

    std::size_t size() const { return m_Elements.size(); }
    T* data() { return m_Elements.data(); }
    T& operator[](std::size_t index) { return m_Elements[index]; }
    const T& operator[](std::size_t index) const { return m_Elements[index]; }
    T* begin() { return m_Elements.begin(); }
    T* end() { return m_Elements.end(); }

private:
    dynamic_array<T> m_Elements;
    ScriptingClassPtr m_ElementClass;
    std::uint32_t m_TransferFlags;
};

// The members are defined in ScriptArrayBuffer.cpp for the element types
// listed at the top of this file only.
