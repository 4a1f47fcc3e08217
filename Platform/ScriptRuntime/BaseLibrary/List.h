// System.Collections.Generic.List<T>: a growable array. Its element array is
// the first instance field after the header and the element count the next
// one (engine code and the script-field serializer read both directly); the
// declared field order is the static empty array, the items, the size and
// the version. Each List<T> used by C++ code registers itself.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/CollectionInterfaces.h"
#include "Platform/ScriptRuntime/BaseLibrary/Equality.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace System::Collections::Generic
{
// After a constructor m_Items is not null, and m_Size stays between 0 and its length. Only the
// first m_Size elements belong to the list; the rest is spare capacity, and removals clear the
// slots they free.
template <class T> struct List : Object
{
    ScriptArray<T>* m_Items;
    std::int32_t m_Size;
    // Raised by each method that changes the contents, so a running foreach can notice.
    // EnsureCapacity leaves it alone because its callers raise it.
    std::int32_t m_Version;

    // Shared by every empty list of this element type; static storage.
    static inline ScriptArray<T>* s_EmptyArray = nullptr;

    // Sets only the array, so the size and version depend on the object's memory starting as zero.
    void Ctor() { m_Items = EmptyArray(); }
    void Ctor(std::int32_t capacity)
    {
        if (capacity < 0)
            ScriptRaise<ArgumentOutOfRangeException>("Non-negative number required.");
        // Capacity 0 shares the empty array, so such a list costs no array until its first item.
        m_Items = capacity == 0 ? EmptyArray() : ScriptArrayNew<T>(capacity);
    }

    std::int32_t get_Count() { return m_Size; }
    std::int32_t get_Capacity() { return m_Items->Length(); }

    T get_Item(std::int32_t index)
    {
        // Checked against the size, not the capacity, so spare slots cannot be read through an
        // index.
        CheckIndex(index);
        return m_Items->AtUnchecked(index);
    }
    void set_Item(std::int32_t index, T value)
    {
        CheckIndex(index);
        m_Items->AtUnchecked(index) = value;
        // Replacing an element counts as a change too: assigning inside a foreach over the same
        // list raises at the next step.
        ++m_Version;
    }

    void Add(T item)
    {
        if (m_Size == m_Items->Length())
            EnsureCapacity(m_Size + 1);
        m_Items->AtUnchecked(m_Size++) = item;
        ++m_Version;
    }

    void Insert(std::int32_t index, T item)
    {
        // An index equal to m_Size is allowed and appends. The unsigned casts turn a negative
        // index into a huge one, so one comparison covers both ends.
        if (static_cast<std::uint32_t>(index) > static_cast<std::uint32_t>(m_Size))
            ScriptRaise<ArgumentOutOfRangeException>(
                "Index must be within the bounds of the List.");
        // Must come before Data() is read, since growing replaces the array and would leave the
        // pointer on the old one.
        if (m_Size == m_Items->Length())
            EnsureCapacity(m_Size + 1);
        T* items = m_Items->Data();
        // The ranges overlap, hence memmove. Inserting at 1 into three items moves two elements
        // from slot 1 to slot 2.
        std::memmove(static_cast<void*>(items + index + 1), static_cast<const void*>(items + index),
                     sizeof(T) * static_cast<std::size_t>(m_Size - index));
        items[index] = item;
        ++m_Size;
        ++m_Version;
    }

    void RemoveAt(std::int32_t index)
    {
        CheckIndex(index);
        T* items = m_Items->Data();
        // Removing the last item moves zero bytes, because m_Size - index - 1 is 0.
        std::memmove(static_cast<void*>(items + index), static_cast<const void*>(items + index + 1),
                     sizeof(T) * static_cast<std::size_t>(m_Size - index - 1));
        --m_Size;
        // The shift leaves a second copy of the last item in the freed slot; clearing it keeps the
        // array from holding on to a removed reference.
        std::memset(static_cast<void*>(items + m_Size), 0, sizeof(T));
        ++m_Version;
    }

    void Clear()
    {
        // Keeps the capacity for reuse and clears only the used slots.
        if (m_Size > 0)
            std::memset(static_cast<void*>(m_Items->Data()), 0,
                        sizeof(T) * static_cast<std::size_t>(m_Size));
        m_Size = 0;
        ++m_Version;
    }

    // `Remove(item)`: the first equal item; false when there is none.
    bool Remove(T item)
    {
        const std::int32_t index = IndexOf(item);
        if (index < 0)
            return false;
        RemoveAt(index);
        return true;
    }
    std::int32_t IndexOf(T item)
    {
        for (std::int32_t i = 0; i < m_Size; ++i)
        {
            // Uses the default equality, so a null item can be searched for and strings match by
            // content.
            if (ScriptEquality<T>::Equal(m_Items->AtUnchecked(i), item))
                return i;
        }
        return -1;
    }
    bool Contains(T item) { return IndexOf(item) >= 0; }
    void AddRange(List* items)
    {
        if (items == nullptr)
            ScriptRaiseArgumentNull("collection");
        // The count is taken once and m_Size rises only after the loop, so a list can be added to
        // itself: [a, b] becomes [a, b, a, b]. The source array is read afresh at each step
        // because EnsureCapacity may just have replaced it.
        const std::int32_t count = items->m_Size;
        EnsureCapacity(m_Size + count);
        for (std::int32_t i = 0; i < count; ++i)
            m_Items->AtUnchecked(m_Size + i) = items->m_Items->AtUnchecked(i);
        m_Size += count;
        ++m_Version;
    }
    void AddRange(ScriptArray<T>* items)
    {
        if (items == nullptr)
            ScriptRaiseArgumentNull("collection");
        EnsureCapacity(m_Size + items->Length());
        for (std::int32_t i = 0; i < items->Length(); ++i)
            m_Items->AtUnchecked(m_Size + i) = items->AtUnchecked(i);
        m_Size += items->Length();
        ++m_Version;
    }
    void Reverse()
    {
        // With an odd count the middle item stays where it is.
        for (std::int32_t i = 0, j = m_Size - 1; i < j; ++i, --j)
        {
            T swap = m_Items->AtUnchecked(i);
            m_Items->AtUnchecked(i) = m_Items->AtUnchecked(j);
            m_Items->AtUnchecked(j) = swap;
        }
        ++m_Version;
    }
    // Sort() in the default order, Sort(comparison) with a Comparison<T>
    // delegate or a C++ lambda returning negative, zero or positive.
    void Sort()
    {
        // Compiles only for types that Compare can order. Sort is not named in Register, so
        // List<Object*> can still be registered although it has no default order.
        Sort([](const T& a, const T& b) { return ScriptEquality<T>::Compare(a, b); });
    }
    template <class C> void Sort(C&& comparison)
    {
        T* items = m_Items->Data();
        // std::sort is not stable, so equal items may change places. The comparison must be
        // consistent (never both a before b and b before a) and must not change the list, whose
        // array is held by raw pointer here.
        std::sort(items, items + m_Size,
                  [&comparison](const T& a, const T& b)
                  { return ScriptInvoke(comparison, a, b) < 0; });
        ++m_Version;
    }
    // Find, FindIndex, Exists, RemoveAll take a Predicate<T> delegate or a
    // C++ lambda.
    template <class P> T Find(P&& match)
    {
        const std::int32_t index = FindIndex(match);
        // Without a match the result is T{}, which looks the same as a stored null or zero;
        // FindIndex tells the two apart.
        return index >= 0 ? m_Items->AtUnchecked(index) : T{};
    }
    template <class P> std::int32_t FindIndex(P&& match)
    {
        for (std::int32_t i = 0; i < m_Size; ++i)
        {
            if (ScriptInvoke(match, m_Items->AtUnchecked(i)))
                return i;
        }
        return -1;
    }
    template <class P> bool Exists(P&& match) { return FindIndex(match) >= 0; }
    template <class P> std::int32_t RemoveAll(P&& match)
    {
        // Compacts in place and keeps the order. kept never passes i, so no unread item is
        // overwritten. Removing even numbers from [1, 2, 3, 4] gives [1, 3, 3, 4] with kept at 2;
        // the loop below then clears the last two slots and 2 is returned.
        std::int32_t kept = 0;
        for (std::int32_t i = 0; i < m_Size; ++i)
        {
            T item = m_Items->AtUnchecked(i);
            if (!ScriptInvoke(match, item))
                m_Items->AtUnchecked(kept++) = item;
        }
        const std::int32_t removed = m_Size - kept;
        for (std::int32_t i = kept; i < m_Size; ++i)
            m_Items->AtUnchecked(i) = T{};
        m_Size = kept;
        ++m_Version;
        return removed;
    }

    // foreach: a change to the list while it runs raises at the next step.
    struct Iterator
    {
        List* m_Owner;
        std::int32_t m_Index;
        std::int32_t m_Version;
        T operator*() const { return m_Owner->m_Items->AtUnchecked(m_Index); }
        Iterator& operator++()
        {
            // Checked when stepping, not when reading, so a loop that changes the list and leaves
            // at once does not raise.
            if (m_Version != m_Owner->m_Version)
                ScriptRaiseCollectionModified();
            ++m_Index;
            return *this;
        }
        bool operator!=(const Iterator& other) const
        {
            // Stops at the size the list has now, so a shrunk list is not
            // read past its end.
            return m_Index != other.m_Index && m_Index < m_Owner->m_Size;
        }
    };
    Iterator begin() { return {this, 0, m_Version}; }
    Iterator end() { return {this, m_Size, m_Version}; }
    Collections::IEnumerator* GetEnumerator() { return ScriptNewCollectionEnumerator<List, T>(this); }

    ScriptArray<T>* ToArray()
    {
        // Sized by the item count, not the capacity, and always a new array, so later changes to
        // the list's slots do not show in it.
        ScriptArray<T>* result = ScriptArrayNew<T>(m_Size);
        if (m_Size > 0)
            std::memcpy(static_cast<void*>(result->Data()),
                        static_cast<const void*>(m_Items->Data()),
                        sizeof(T) * static_cast<std::size_t>(m_Size));
        return result;
    }

private:
    static ScriptArray<T>* EmptyArray()
    {
        // The function-local static runs its initialiser once, on first use, and fills
        // s_EmptyArray as well; until then the registered static field is null.
        static ScriptArray<T>* const s_Made = (s_EmptyArray = ScriptArrayNew<T>(0));
        return s_Made;
    }

    void CheckIndex(std::int32_t index)
    {
        // As unsigned, -1 becomes 4294967295 and fails the same test as an index that is too
        // large.
        if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(m_Size))
            ScriptRaise<ArgumentOutOfRangeException>(
                "Index was out of range. Must be non-negative and less than the size of the "
                "collection.");
    }

    void EnsureCapacity(std::int32_t needed)
    {
        const std::int32_t length = m_Items->Length();
        if (needed <= length)
            return;
        // Capacities go 0, 4, 8, 16 when adding one by one, which keeps copying rare. A large
        // AddRange may need more than double: 10 needed at length 4 gives 10, not 8.
        std::int32_t capacity = length == 0 ? 4 : length * 2;
        if (capacity < needed)
            capacity = needed;
        ScriptArray<T>* grown = ScriptArrayNew<T>(capacity);
        if (m_Size > 0)
            std::memcpy(static_cast<void*>(grown->Data()),
                        static_cast<const void*>(m_Items->Data()),
                        sizeof(T) * static_cast<std::size_t>(m_Size));
        // The old array is left as it was, so a pointer to its elements taken earlier no longer
        // follows the list.
        m_Items = grown;
    }

    // Taking a member's address here compiles it for each registered T, so a method listed must be
    // valid for all of them. AddRange, Sort and the predicate methods are left out and are reached
    // from C++ only.
    static void Register(ScriptClassBuilder<List>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
        builder.template GenericArguments<T>();
        builder.template Interface<Collections::IEnumerable>();
        builder.template Interface<ICollection<T>>();
        builder.StaticField("_emptyArray", &s_EmptyArray, kScriptFieldPrivate);
        builder.Field("_items", &List::m_Items, kScriptFieldPrivate);
        builder.Field("_size", &List::m_Size, kScriptFieldPrivate);
        builder.Field("_version", &List::m_Version, kScriptFieldPrivate);
        // The casts choose between the two Ctor overloads.
        builder.template Constructor<static_cast<void (List::*)()>(&List::Ctor)>();
        builder.template Constructor<static_cast<void (List::*)(std::int32_t)>(&List::Ctor)>();
        builder.template Method<&List::get_Count>("get_Count");
        builder.template Method<&List::get_Capacity>("get_Capacity");
        builder.template Method<&List::get_Item>("get_Item");
        builder.template Method<&List::set_Item>("set_Item");
        builder.template Method<&List::Add>("Add");
        builder.template Method<&List::Insert>("Insert");
        builder.template Method<&List::RemoveAt>("RemoveAt");
        builder.template Method<&List::Clear>("Clear");
        builder.template Method<&List::ToArray>("ToArray");
        builder.template Method<&List::Remove>("Remove");
        builder.template Method<&List::IndexOf>("IndexOf");
        builder.template Method<&List::Contains>("Contains");
        builder.template Method<&List::Reverse>("Reverse");
        builder.template Method<&List::GetEnumerator>("GetEnumerator");
    }

public:
    static const ScriptClassRegistration<List> s_ScriptRegistration;
};

// Instantiating this definition pulls in Register and, through it, the methods it names.
template <class T>
const ScriptClassRegistration<List<T>> List<T>::s_ScriptRegistration{
    "mscorlib.dll", "System.Collections.Generic", "List`1", &Register};

// The instances most sources use register once, in the script runtime
// (GenericInstances.cpp), instead of in every source that names them.
extern template const ScriptClassRegistration<List<Object*>> List<Object*>::s_ScriptRegistration;
extern template const ScriptClassRegistration<List<String*>> List<String*>::s_ScriptRegistration;
extern template const ScriptClassRegistration<List<std::int32_t>>
    List<std::int32_t>::s_ScriptRegistration;
} // namespace System::Collections::Generic
