// OrvixEngine.UI.ListSet<T>: an ordered set with constant-time membership and
// removal, for the rebuild queues and the clip-provider set that change every
// frame. A list keeps the order, a dictionary maps each element to its index.
// Removal moves the last element into the hole, so it does not keep the
// order. Insert and enumeration are refused; callers walk the set by index.
// Main thread. Each instance used by C++ code registers itself.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cstdint>

namespace OrvixEngine::UI
{
template <class T> struct ListSet : System::Object
{
    using ItemList = System::Collections::Generic::List<T>;
    using PositionMap = System::Collections::Generic::Dictionary<T, std::int32_t>;

    ItemList* items;
    PositionMap* positions;

    void Ctor()
    {
        items = ScriptNew<ItemList>();
        positions = ScriptNew<PositionMap>();
    }

    // Nothing when the element is already in the set.
    void Add(T item)
    {
        if (positions->ContainsKey(item))
            return;
        items->Add(item);
        positions->Add(item, items->get_Count() - 1);
    }
    bool Contains(T item) { return positions->ContainsKey(item); }
    bool Remove(T item)
    {
        std::int32_t index = -1;
        if (!positions->TryGetValue(item, index))
            return false;
        RemoveAt(index);
        return true;
    }
    // The last element takes the removed one's place.
    void RemoveAt(std::int32_t index)
    {
        // Raises for a bad index before anything changes.
        T item = items->get_Item(index);
        positions->Remove(item);
        const std::int32_t last = items->get_Count() - 1;
        if (index != last)
        {
            T moved = items->get_Item(last);
            items->set_Item(index, moved);
            positions->set_Item(moved, index);
        }
        items->RemoveAt(last);
    }
    std::int32_t IndexOf(T item)
    {
        std::int32_t index = 0;
        return positions->TryGetValue(item, index) ? index : -1;
    }
    T get_Item(std::int32_t index) { return items->get_Item(index); }
    void set_Item(std::int32_t index, T item)
    {
        T previous = items->get_Item(index);
        positions->Remove(previous);
        items->set_Item(index, item);
        positions->set_Item(item, index);
    }
    std::int32_t get_Count() { return items->get_Count(); }
    bool get_IsReadOnly() { return false; }
    void Clear()
    {
        items->Clear();
        positions->Clear();
    }
    void CopyTo(ScriptArray<T>* array, std::int32_t arrayIndex)
    {
        if (array == nullptr)
            ScriptRaiseArgumentNull("array");
        if (arrayIndex < 0 || arrayIndex > array->Length())
            ScriptRaiseArgumentOutOfRange("arrayIndex");
        const std::int32_t count = items->get_Count();
        if (array->Length() - arrayIndex < count)
            ScriptRaiseArgument("Destination array is not long enough to copy all the items in "
                                "the collection. Check array index and length.");
        for (std::int32_t i = 0; i < count; ++i)
            array->AtUnchecked(arrayIndex + i) = items->get_Item(i);
    }
    // A Predicate<T> or a C++ callable. The element moved into a freed slot
    // is tested next.
    template <class P> void RemoveAll(P&& match)
    {
        std::int32_t i = 0;
        while (i < items->get_Count())
        {
            T item = items->get_Item(i);
            if (ScriptInvoke(match, item))
                Remove(item);
            else
                ++i;
        }
    }
    // A Comparison<T> or a C++ callable; not stable. Every index is
    // rewritten afterwards.
    template <class C> void Sort(C&& comparison)
    {
        items->Sort(comparison);
        const std::int32_t count = items->get_Count();
        for (std::int32_t i = 0; i < count; ++i)
            positions->set_Item(items->get_Item(i), i);
    }

    [[noreturn]] void Insert(std::int32_t, T)
    {
        ScriptRaise<System::NotSupportedException>(
            "A ListSet chooses the order of its elements: Insert is not supported.");
    }
    [[noreturn]] System::Object* GetEnumerator()
    {
        ScriptRaise<System::NotSupportedException>(
            "A ListSet cannot be enumerated; walk it by index.");
    }

private:
    void RemoveAllByPredicate(System::Predicate<T>* match) { RemoveAll(match); }
    void SortByComparison(System::Comparison<T>* comparison) { Sort(comparison); }

    static void Register(ScriptClassBuilder<ListSet>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic);
        builder.template GenericArguments<T>();
        builder.Field("items", &ListSet::items, kScriptFieldPrivate);
        builder.Field("positions", &ListSet::positions, kScriptFieldPrivate);
        builder.template Constructor<&ListSet::Ctor>();
        builder.template Method<&ListSet::Add>("Add");
        builder.template Method<&ListSet::Contains>("Contains");
        builder.template Method<&ListSet::Remove>("Remove");
        builder.template Method<&ListSet::RemoveAt>("RemoveAt");
        builder.template Method<&ListSet::IndexOf>("IndexOf");
        builder.template Method<&ListSet::get_Item>("get_Item");
        builder.template Method<&ListSet::set_Item>("set_Item");
        builder.template Method<&ListSet::get_Count>("get_Count");
        builder.template Method<&ListSet::get_IsReadOnly>("get_IsReadOnly");
        builder.template Method<&ListSet::Clear>("Clear");
        builder.template Method<&ListSet::CopyTo>("CopyTo");
        builder.template Method<&ListSet::RemoveAllByPredicate>("RemoveAll");
        builder.template Method<&ListSet::SortByComparison>("Sort");
        builder.template Method<&ListSet::Insert>("Insert");
        builder.template Method<&ListSet::GetEnumerator>("GetEnumerator");
    }

public:
    static inline const ScriptClassRegistration<ListSet> s_ScriptRegistration{
        "OrvixEngine.UI.dll", "OrvixEngine.UI", "ListSet`1", &Register};
};
} // namespace OrvixEngine::UI
