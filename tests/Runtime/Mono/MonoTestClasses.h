// Managed classes of the access-layer tests (image "MonoTests.dll").
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Collision.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/ScriptableObject.h"
#include "Scripts/OrvixEngine/StateMachineBehaviour.h"
#include "Scripts/OrvixEngine/Texture.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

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

// A class defined in two images ("MonoTests.dll" and "MonoTestsExtra.dll"):
// lookups take the one listed first.
struct TwinWidget : System::Object
{
};
struct ExtraTwinWidget : System::Object
{
};

// A script class named like an engine class (Camera), deriving from
// MonoBehaviour.
struct Camera;

// Static methods that run-on-load data names; each records its call.
struct LoadHooks : System::Object
{
    static inline std::vector<std::string> s_Calls;
    static void First() { s_Calls.push_back("First"); }
    static void Second() { s_Calls.push_back("Second"); }
    // Raises ArgumentException "hook failed" whose recorded trace is
    // "MonoTests.LoadHooks.Throws()".
    static void Throws();
};
} // namespace MonoTests

// An enumeration over Int64 (which the script-field serializer does not
// take) as a field's type.
namespace Game
{
enum class Mode : std::int64_t
{
    Race = 0,
};
struct Player : System::Object
{
    Mode mode;
};
} // namespace Game

struct MonoTests::Camera : OrvixEngine::MonoBehaviour
{
};
