// OrvixEngine.NativePointerHandle: a script handle whose only field is a raw
// native pointer (null when it refers to nothing). Handles compare by that
// pointer, and a handle of the null pointer equals a null handle. Any
// attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
struct NativePointerHandle : System::Object
{
    void* m_Ptr;

    // Two null handles are equal, a null handle equals one whose pointer is
    // null; otherwise the pointers decide.
    static bool op_Equality(NativePointerHandle* a, NativePointerHandle* b);
    static bool op_Inequality(NativePointerHandle* a, NativePointerHandle* b)
    {
        return !op_Equality(a, b);
    }
    // An object of another type counts as a null handle.
    bool Equals_Impl(System::Object* other);
    // From the pointer, so equal handles hash alike.
    std::int32_t GetHashCode_Impl();
};
} // namespace OrvixEngine
