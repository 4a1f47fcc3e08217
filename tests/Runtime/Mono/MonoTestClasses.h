// Managed classes of the access-layer tests (image "MonoTests.dll").
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Scripts/OrvixEngine/Object.h"

#include <atomic>
#include <cstdint>

namespace MonoTests
{
struct Widget : System::Object
{
    std::int32_t m_Value;
    void Ctor() { m_Value = 7; }
    std::int32_t Scale(std::int32_t factor) { return m_Value * factor; }
    static std::int32_t Sum(std::int32_t a, std::int32_t b) { return a + b; }
    void Fail();
};

struct SpecialWidget : Widget
{
    std::int32_t OwnOnly() { return 1; }
};

struct ThrowingCtor : System::Object
{
    void Ctor();
};

struct Point
{
    std::int32_t x;
    std::int32_t y;
    void Ctor()
    {
        x = 1;
        y = 2;
    }
};

struct TagAttribute : System::Attribute
{
};
struct SubTagAttribute : TagAttribute
{
};
struct Tagged : System::Object
{
    std::int32_t m_Field;
};

// A wrapper class whose finaliser records the thread it ran on.
struct TrackedWrapper : OrvixEngine::Object
{
    static inline std::atomic<int> s_Finalized{0};
    static inline std::atomic<ThreadId> s_Thread{0};
    void Finalize_Impl()
    {
        s_Thread.store(GetCurrentThreadID());
        s_Finalized.fetch_add(1);
    }
};
} // namespace MonoTests
