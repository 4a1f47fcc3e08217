// OrvixEngine.UI.SharedListPool<T>: one process-wide pool of List<T> per
// element type, made by the type's static constructor on first use. A list
// comes back empty: the pool clears it when it is released. Graphics, layout
// and mesh building borrow their temporary lists here so that a warm frame
// allocates none. Main thread.
//
// Instances for reference element types are made wherever code names them;
// the value element types the UI uses have theirs named ahead of time in
// SharedListPool.cpp (SharedListPoolValueInstances).
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Collections/RecyclePool.h"

namespace OrvixEngine::UI
{
template <class T> struct SharedListPool : System::Object
{
    using ListOfT = System::Collections::Generic::List<T>;
    using Pool = RecyclePool<ListOfT*>;

    static inline ScriptStatic<Pool*, SharedListPool> s_ListPool;

    static void StaticCtor()
    {
        auto* clear = ScriptLambda<typename Pool::ItemCallback>([](ListOfT* list)
                                                                 { ScriptNullCheck(list)->Clear(); });
        s_ListPool = ScriptNew<Pool>(static_cast<typename Pool::ItemCallback*>(nullptr), clear);
    }

    static ListOfT* Get() { return s_ListPool->Get(); }
    static void Release(ListOfT* toRelease) { s_ListPool->Release(toRelease); }

private:
    static void Register(ScriptClassBuilder<SharedListPool>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
        builder.template GenericArguments<T>();
        builder.StaticConstructor(&SharedListPool::StaticCtor);
        builder.StaticField("s_ListPool", &s_ListPool, kScriptFieldPrivate);
        builder.template Method<&SharedListPool::Get>("Get");
        builder.template Method<&SharedListPool::Release>("Release");
    }

public:
    static inline const ScriptClassRegistration<SharedListPool> s_ScriptRegistration{
        "OrvixEngine.UI.dll", "OrvixEngine.UI", "SharedListPool`1", &Register};
};

// Names the pools of the value element types the UI uses (vertex positions
// and normals, colours, texture coordinates, tangents, indices, UI vertices)
// so that their classes exist from start-up.
void SharedListPoolValueInstances();
} // namespace OrvixEngine::UI
