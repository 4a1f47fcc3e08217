// GC handles: 32-bit values through which native code keeps managed objects.
// A handle is slot x 8 + kind + 1, so its low three bits are the kind plus
// one (values with 0, 5, 6 or 7 there are no handle). The collector never
// moves objects, so pinned and normal handles behave alike. Any attached
// thread; the tables lock themselves.
#pragma once

#include <cstdint>

namespace System
{
struct Object;
}

enum ScriptGCHandleKind : int
{
    // Cleared once the object is unreachable (before its finaliser runs).
    kScriptGCHandleWeak = 0,
    // Cleared only when the object is reclaimed (after its finaliser).
    kScriptGCHandleWeakTrackResurrection = 1,
    kScriptGCHandleNormal = 2,
    kScriptGCHandlePinned = 3,
};

// A null object gets a handle whose target is null. Handle 0 is never made.
std::uint32_t ScriptGCHandleNew(System::Object* object, ScriptGCHandleKind kind);
// Null for 0, for a value that is no handle, for a freed slot and for a weak
// handle whose object was collected.
System::Object* ScriptGCHandleGetTarget(std::uint32_t handle);
// A value that is no handle and a slot that is free already are ignored.
void ScriptGCHandleFree(std::uint32_t handle);
// Live handles of all kinds (tests and leak reports).
int ScriptGCHandleCountLive();

// Owns one strong handle: native code's way of keeping an object alive
// across frames. Move-only.
class ScriptStrongHandle
{
public:
    ScriptStrongHandle() = default;
    explicit ScriptStrongHandle(System::Object* object);
    ~ScriptStrongHandle();
    ScriptStrongHandle(ScriptStrongHandle&& other) noexcept;
    ScriptStrongHandle& operator=(ScriptStrongHandle&& other) noexcept;
    ScriptStrongHandle(const ScriptStrongHandle&) = delete;
    ScriptStrongHandle& operator=(const ScriptStrongHandle&) = delete;

    System::Object* GetTarget() const;
    std::uint32_t GetHandle() const { return m_Handle; }
    void Reset();

private:
    std::uint32_t m_Handle = 0;
};
