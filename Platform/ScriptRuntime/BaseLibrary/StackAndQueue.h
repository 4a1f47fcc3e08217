// System.Collections.Generic.Stack<T> and Queue<T>: a managed array used as a
// stack or as a ring. foreach runs from the top (stack) or the front
// (queue); a change while it runs raises at the next step. Each instance
// used by C++ code registers itself.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Equality.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cstdint>

namespace System::Collections::Generic
{
// The growable array both share.
template <class T>
ScriptArray<T>* ScriptGrowArray(ScriptArray<T>* items, std::int32_t count, std::int32_t head)
{
    const std::int32_t length = items->Length();
    // Collections start with an empty array, so the first growth gives 8 slots and later ones
    // double it: 0, 8, 16, 32.
    ScriptArray<T>* grown = ScriptArrayNew<T>(length < 4 ? 8 : length * 2);
    // Copies in logical order, which unwraps a ring. With length 8 and head 6, slots 6, 7, 0, 1
    // land at 0, 1, 2, 3, so a queue must then reset its head to 0.
    for (std::int32_t i = 0; i < count; ++i)
        grown->AtUnchecked(i) = items->AtUnchecked((head + i) % (length == 0 ? 1 : length));
    return grown;
}

// The live items fill slots 0 to m_Size - 1 with the top last. Push, Pop and Clear each raise
// m_Version, which is how a running iterator notices a change.
template <class T> struct Stack : Object
{
    ScriptArray<T>* m_Array;
    std::int32_t m_Size;
    std::int32_t m_Version;

    // The size and version are not set here, so the object's storage has to arrive zeroed.
    void Ctor() { m_Array = ScriptArrayNew<T>(0); }
    std::int32_t get_Count() { return m_Size; }
    void Push(T item)
    {
        if (m_Size == m_Array->Length())
            m_Array = ScriptGrowArray(m_Array, m_Size, 0);
        m_Array->AtUnchecked(m_Size++) = item;
        ++m_Version;
    }
    T Pop()
    {
        // Must come before the decrement, which would otherwise take an empty stack to index -1.
        CheckNotEmpty();
        T item = m_Array->AtUnchecked(--m_Size);
        // Resets the vacated slot so that the array does not keep a popped object referenced.
        m_Array->AtUnchecked(m_Size) = T{};
        ++m_Version;
        return item;
    }
    T Peek()
    {
        CheckNotEmpty();
        return m_Array->AtUnchecked(m_Size - 1);
    }
    bool Contains(T item)
    {
        for (std::int32_t i = 0; i < m_Size; ++i)
        {
            if (ScriptEquality<T>::Equal(m_Array->AtUnchecked(i), item))
                return true;
        }
        return false;
    }
    void Clear()
    {
        // Only the live slots need resetting, as Pop has already reset those it vacated above
        // them.
        for (std::int32_t i = 0; i < m_Size; ++i)
            m_Array->AtUnchecked(i) = T{};
        m_Size = 0;
        ++m_Version;
    }

    struct Iterator
    {
        Stack* m_Owner;
        std::int32_t m_Index;
        std::int32_t m_Version;
        T operator*() const { return m_Owner->m_Array->AtUnchecked(m_Index); }
        Iterator& operator++()
        {
            // A change is noticed only on advancing, so a loop body that pushes and then breaks
            // out raises nothing.
            if (m_Version != m_Owner->m_Version)
                ScriptRaiseCollectionModified();
            --m_Index;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_Index != other.m_Index; }
    };
    Iterator begin() { return {this, m_Size - 1, m_Version}; }
    // One below the bottom item. An empty stack begins at 0 - 1 = -1 as well, so its loop never
    // runs.
    Iterator end() { return {this, -1, m_Version}; }

private:
    void CheckNotEmpty()
    {
        if (m_Size == 0)
            ScriptRaise<InvalidOperationException>("Stack empty.");
    }
    static void Register(ScriptClassBuilder<Stack>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
        builder.template GenericArguments<T>();
        builder.Field("_array", &Stack::m_Array, kScriptFieldPrivate);
        builder.Field("_size", &Stack::m_Size, kScriptFieldPrivate);
        builder.Field("_version", &Stack::m_Version, kScriptFieldPrivate);
        builder.template Constructor<&Stack::Ctor>();
        builder.template Method<&Stack::get_Count>("get_Count");
        builder.template Method<&Stack::Push>("Push");
        builder.template Method<&Stack::Pop>("Pop");
        builder.template Method<&Stack::Peek>("Peek");
        builder.template Method<&Stack::Clear>("Clear");
    }

public:
    static const ScriptClassRegistration<Stack> s_ScriptRegistration;
};

// Defined outside the class so that the extern declaration below can hold back the Stack<Object*>
// instance; another T is instantiated from this definition.
template <class T>
const ScriptClassRegistration<Stack<T>> Stack<T>::s_ScriptRegistration{
    "mscorlib.dll", "System.Collections.Generic", "Stack`1", &Register};

// The instance most sources use registers once, in the script runtime
// (GenericInstances.cpp), instead of in every source that names it.
extern template const ScriptClassRegistration<Stack<Object*>> Stack<Object*>::s_ScriptRegistration;

// The live items are the m_Size slots from m_Head on, wrapping at the array's end. Head and size
// together tell a full ring from an empty one, since the next write position equals the head in
// both.
template <class T> struct Queue : Object
{
    ScriptArray<T>* m_Array;
    std::int32_t m_Head;
    std::int32_t m_Size;
    std::int32_t m_Version;

    void Ctor() { m_Array = ScriptArrayNew<T>(0); }
    std::int32_t get_Count() { return m_Size; }
    void Enqueue(T item)
    {
        // Growing first also ensures a non-zero length for the remainder below, even on the first
        // Enqueue.
        if (m_Size == m_Array->Length())
        {
            m_Array = ScriptGrowArray(m_Array, m_Size, m_Head);
            // The grown array has the front item in slot 0, so the old head no longer applies.
            m_Head = 0;
        }
        // With length 8, head 6 and size 3, the new item goes to slot 9 % 8 = 1.
        m_Array->AtUnchecked((m_Head + m_Size) % m_Array->Length()) = item;
        ++m_Size;
        ++m_Version;
    }
    T Dequeue()
    {
        CheckNotEmpty();
        T item = m_Array->AtUnchecked(m_Head);
        m_Array->AtUnchecked(m_Head) = T{};
        // The front moves on by one slot and wraps, from 7 to 0 in an array of 8. The length
        // cannot be zero here because the queue held an item.
        m_Head = (m_Head + 1) % m_Array->Length();
        --m_Size;
        ++m_Version;
        return item;
    }
    T Peek()
    {
        CheckNotEmpty();
        return m_Array->AtUnchecked(m_Head);
    }
    bool Contains(T item)
    {
        for (T value : *this)
        {
            if (ScriptEquality<T>::Equal(value, item))
                return true;
        }
        return false;
    }
    void Clear()
    {
        // Covers the whole array rather than the first m_Size slots, because live items may start
        // anywhere and wrap.
        for (std::int32_t i = 0; i < m_Array->Length(); ++i)
            m_Array->AtUnchecked(i) = T{};
        m_Head = 0;
        m_Size = 0;
        ++m_Version;
    }

    struct Iterator
    {
        Queue* m_Owner;
        std::int32_t m_Index;
        std::int32_t m_Version;
        T operator*() const
        {
            // m_Index is the distance from the front, not a slot: with head 6 and length 8, index
            // 3 reads slot 1.
            return m_Owner->m_Array->AtUnchecked((m_Owner->m_Head + m_Index) %
                                                 m_Owner->m_Array->Length());
        }
        Iterator& operator++()
        {
            if (m_Version != m_Owner->m_Version)
                ScriptRaiseCollectionModified();
            ++m_Index;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_Index != other.m_Index; }
    };
    Iterator begin() { return {this, 0, m_Version}; }
    // Equal to begin for an empty queue, so operator* is not reached with a zero-length array in a
    // loop.
    Iterator end() { return {this, m_Size, m_Version}; }

private:
    void CheckNotEmpty()
    {
        if (m_Size == 0)
            ScriptRaise<InvalidOperationException>("Queue empty.");
    }
    static void Register(ScriptClassBuilder<Queue>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
        builder.template GenericArguments<T>();
        builder.Field("_array", &Queue::m_Array, kScriptFieldPrivate);
        builder.Field("_head", &Queue::m_Head, kScriptFieldPrivate);
        builder.Field("_size", &Queue::m_Size, kScriptFieldPrivate);
        builder.Field("_version", &Queue::m_Version, kScriptFieldPrivate);
        builder.template Constructor<&Queue::Ctor>();
        builder.template Method<&Queue::get_Count>("get_Count");
        builder.template Method<&Queue::Enqueue>("Enqueue");
        builder.template Method<&Queue::Dequeue>("Dequeue");
        builder.template Method<&Queue::Peek>("Peek");
        builder.template Method<&Queue::Clear>("Clear");
    }

public:
    static inline const ScriptClassRegistration<Queue> s_ScriptRegistration{
        "mscorlib.dll", "System.Collections.Generic", "Queue`1", &Register};
};
} // namespace System::Collections::Generic
