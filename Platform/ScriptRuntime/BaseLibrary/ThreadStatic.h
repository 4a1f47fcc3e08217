// Thread-local statics of script code (a `[ThreadStatic]` field): each
// thread reads and writes its own value, zero or null until it writes one.
// The values live in a block per thread that the collector scans, so a
// reference kept there keeps its object alive; the block goes when the
// thread detaches. Any thread, no locks.
//
//   static inline ScriptThreadStatic<TaskDispatcher*, TaskDispatcher> s_Current;
//   s_Current = dispatcher;  TaskDispatcher* mine = s_Current;
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The calling thread's storage of `bytes` for the field whose slot word is
// `slot` (-1 until its first use on any thread, which assigns it).
void* ScriptThreadStaticAddress(std::int32_t* slot, std::size_t bytes);

// Like ScriptStatic: every access runs the owner's static constructor
// first. Not reflected (reflection sees no thread-static fields).
template <class T, class Owner> struct ScriptThreadStatic
{
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 8,
                  "thread statics hold references, numbers or small value types");

    std::int32_t m_Slot = -1;

    T& Get()
    {
        ScriptRunClassConstructor(ScriptClassOf<Owner>());
        return *static_cast<T*>(ScriptThreadStaticAddress(&m_Slot, sizeof(T)));
    }
    operator T&() { return Get(); }
    T operator->() requires std::is_pointer_v<T> { return Get(); }
    template <class U> ScriptThreadStatic& operator=(U&& value)
    {
        Get() = std::forward<U>(value);
        return *this;
    }
};
