// Weak pointers: a counted cell shared by an object and the weak pointers to
// it. The object holds the first reference; its destructor clears the cell's
// target and drops that reference, so the weak pointers read null from then
// on and the last of them frees the cell with the label stored in it.
//
// The count is atomic, so weak pointers may be copied and dropped on any
// thread; the target is read and cleared without synchronisation, so reading
// it is for the thread that destroys the object.
#pragma once

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Containers/ThreadSharedObject.h"

#include <new>
#include <utility>

class WeakPtrSharedData : public ThreadSharedObject
{
public:
    explicit WeakPtrSharedData(MemoryLabel label) : m_Label(label) {}

    MemoryLabel GetMemoryLabel() const { return m_Label; }
    // Drops one reference; the last one frees the cell with its own label.
    void Release() { ThreadSharedObject::Release(m_Label); }

private:
    MemoryLabel m_Label;
};

template <class T> class WeakPtr
{
public:
    // The typed cell: the shared data plus the target, null once it is gone.
    class SharedData : public WeakPtrSharedData
    {
    public:
        // A cell allocated with label whose single reference is the target's
        // (exhausted memory, already reported by the router, is fatal).
        static SharedData* Create(T* target, MemoryLabel label)
        {
            void* memory =
                MemoryAllocate(sizeof(SharedData), label, alignof(SharedData), "", __LINE__);
            if (memory == nullptr)
                OrvixFatal("WeakPtr: out of memory for a shared cell (label %d)", label);
            return ::new (memory) SharedData(target, label);
        }

        T* GetTarget() const { return m_Target; }
        // Called by the target's destructor: clears the target and drops the
        // target's reference.
        void ClearTargetAndRelease()
        {
            m_Target = nullptr;
            Release();
        }

    private:
        SharedData(T* target, MemoryLabel label) : WeakPtrSharedData(label), m_Target(target) {}

        T* m_Target;
    };

    WeakPtr() = default;
    explicit WeakPtr(SharedData* cell) : m_Cell(cell)
    {
        if (m_Cell != nullptr)
            m_Cell->AddRef();
    }
    WeakPtr(const WeakPtr& other) : WeakPtr(other.m_Cell) {}
    WeakPtr(WeakPtr&& other) noexcept : m_Cell(std::exchange(other.m_Cell, nullptr)) {}
    WeakPtr& operator=(WeakPtr other) noexcept
    {
        std::swap(m_Cell, other.m_Cell);
        return *this;
    }
    ~WeakPtr()
    {
        if (m_Cell != nullptr)
            m_Cell->Release();
    }

    // The object, or null once it was destroyed.
    T* Get() const { return m_Cell != nullptr ? m_Cell->GetTarget() : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    SharedData* m_Cell = nullptr;
};
