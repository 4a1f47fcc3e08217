// OrvixEngine.UI.RecyclePool<T>: reusable objects of a reference type T (a
// pointer to a managed class with a parameterless constructor), with
// optional callbacks when one is taken and when one comes back. The pool
// only grows and never destroys what it made. Main thread. Each instance
// used by C++ code registers itself.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/StackAndQueue.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"

#include <cstdint>
#include <type_traits>

namespace OrvixEngine::UI
{
// The text logged when an object is given back twice in a row.
System::String* RecyclePoolDoubleReleaseMessage();

template <class T> struct RecyclePool : System::Object
{
    static_assert(kScriptIsReference<T>, "a pool of a reference type");
    using Item = std::remove_pointer_t<T>;

    // Called with the object taken or given back.
    using ItemCallback = Events::ScriptCallback<T>;

    System::Collections::Generic::Stack<T>* freeItems;
    ItemCallback* onTake;
    ItemCallback* onReturn;
    std::int32_t createdCount;

    void Ctor(ItemCallback* takeCallback, ItemCallback* returnCallback)
    {
        freeItems = ScriptNew<System::Collections::Generic::Stack<T>>();
        onTake = takeCallback;
        onReturn = returnCallback;
    }

    std::int32_t get_createdCount() { return createdCount; }
    std::int32_t get_freeCount() { return freeItems->get_Count(); }
    std::int32_t get_activeCount() { return createdCount - get_freeCount(); }

    T Get()
    {
        T item;
        if (freeItems->get_Count() == 0)
        {
            item = ScriptNew<Item>();
            ++createdCount;
        }
        else
            item = freeItems->Pop();
        if (onTake != nullptr)
            onTake->Invoke(item);
        return item;
    }

    void Release(T item)
    {
        // Pushing it a second time would hand the one object to the next two
        // takers; only the top is compared, which catches the usual slip (a
        // list released twice by the code that just used it).
        if (freeItems->get_Count() > 0 && freeItems->Peek() == item)
        {
            OrvixEngine::Debug::LogError(RecyclePoolDoubleReleaseMessage());
            return;
        }
        if (onReturn != nullptr)
            onReturn->Invoke(item);
        freeItems->Push(item);
    }

private:
    static void Register(ScriptClassBuilder<RecyclePool>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic);
        builder.template GenericArguments<T>();
        builder.Field("freeItems", &RecyclePool::freeItems, kScriptFieldPrivate);
        builder.Field("onTake", &RecyclePool::onTake, kScriptFieldPrivate);
        builder.Field("onReturn", &RecyclePool::onReturn, kScriptFieldPrivate);
        builder.Field("createdCount", &RecyclePool::createdCount, kScriptFieldPrivate);
        builder.template Constructor<&RecyclePool::Ctor>();
        builder.template Method<&RecyclePool::get_createdCount>("get_createdCount");
        builder.template Method<&RecyclePool::get_activeCount>("get_activeCount");
        builder.template Method<&RecyclePool::get_freeCount>("get_freeCount");
        builder.template Method<&RecyclePool::Get>("Get");
        builder.template Method<&RecyclePool::Release>("Release");
    }

public:
    static inline const ScriptClassRegistration<RecyclePool> s_ScriptRegistration{
        "OrvixEngine.UI.dll", "OrvixEngine.UI", "RecyclePool`1", &Register};
};
} // namespace OrvixEngine::UI
