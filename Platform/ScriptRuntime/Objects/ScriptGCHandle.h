// GC handles: 32-bit values through which native code keeps managed objects.
// A handle is slot x 8 + kind + 1, so its low three bits are the kind plus
// one (values with 0, 5, 6 or 7 there are no handle). The collector never
// moves objects, so pinned and normal handles behave alike. Any attached
// thread; the tables lock themselves.
#pragma once

#include <cstddef>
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

// A typed strong handle: native code's way of keeping one managed object of
// a known class across frames.
//
//   ScriptHandle<Samples::Racer> m_Leader;   // in a native class
//   m_Leader = ScriptHandle<Samples::Racer>(racer);
//   m_Leader->CompleteLap(3.0f);
template <class T> class ScriptHandle
{
public:
    ScriptHandle() = default;
    explicit ScriptHandle(T* object) : m_Handle(object) {}

    T* Get() const { return static_cast<T*>(m_Handle.GetTarget()); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() { m_Handle.Reset(); }

private:
    ScriptStrongHandle m_Handle;
};

// Memory the collector scans for references but never frees by itself:
// the storage of ScriptScannedVector. Released with ScriptScannedFree.
void* ScriptScannedAllocate(std::size_t bytes);
void ScriptScannedFree(void* memory);

// A growable array for native code that keeps managed references (or values
// holding them) in bulk: its storage is scanned, so every element keeps its
// object alive, without a handle per element. Elements are trivially
// copyable script values. Move-only; one thread at a time.
template <class T> class ScriptScannedVector
{
public:
    ScriptScannedVector() = default;
    ~ScriptScannedVector() { ScriptScannedFree(m_Items); }
    ScriptScannedVector(ScriptScannedVector&& other) noexcept
        : m_Items(other.m_Items), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Items = nullptr;
        other.m_Size = other.m_Capacity = 0;
    }
    ScriptScannedVector& operator=(ScriptScannedVector&& other) noexcept
    {
        if (this != &other)
        {
            ScriptScannedFree(m_Items);
            m_Items = other.m_Items;
            m_Size = other.m_Size;
            m_Capacity = other.m_Capacity;
            other.m_Items = nullptr;
            other.m_Size = other.m_Capacity = 0;
        }
        return *this;
    }
    ScriptScannedVector(const ScriptScannedVector&) = delete;
    ScriptScannedVector& operator=(const ScriptScannedVector&) = delete;

    void push_back(const T& value)
    {
        if (m_Size == m_Capacity)
            Grow(m_Capacity == 0 ? 8 : m_Capacity * 2);
        m_Items[m_Size++] = value;
    }
    // Removes element `index`, keeping the order.
    void erase(std::size_t index)
    {
        for (std::size_t i = index + 1; i < m_Size; ++i)
            m_Items[i - 1] = m_Items[i];
        m_Items[--m_Size] = T{};
    }
    void clear()
    {
        for (std::size_t i = 0; i < m_Size; ++i)
            m_Items[i] = T{};
        m_Size = 0;
    }
    std::size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T& operator[](std::size_t index) { return m_Items[index]; }
    const T& operator[](std::size_t index) const { return m_Items[index]; }
    T* begin() { return m_Items; }
    T* end() { return m_Items + m_Size; }

private:
    void Grow(std::size_t capacity)
    {
        T* grown = static_cast<T*>(ScriptScannedAllocate(capacity * sizeof(T)));
        for (std::size_t i = 0; i < m_Size; ++i)
            grown[i] = m_Items[i];
        ScriptScannedFree(m_Items);
        m_Items = grown;
        m_Capacity = capacity;
    }

    T* m_Items = nullptr;
    std::size_t m_Size = 0;
    std::size_t m_Capacity = 0;
};
