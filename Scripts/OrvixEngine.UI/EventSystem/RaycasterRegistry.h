// OrvixEngine.UI.RaycasterRegistry: every enabled raycaster, in the order in
// which they were enabled; raycasters add themselves when enabled and leave
// when disabled. Main thread; the list is an unguarded static.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace OrvixEngine::UI
{
struct RaycasterBase;

struct RaycasterRegistry : System::Object
{
    using RaycasterList = System::Collections::Generic::List<RaycasterBase*>;

    static inline ScriptStatic<RaycasterList*, RaycasterRegistry> raycasters;
    static void StaticCtor();

    // Listed once, however often it is added.
    static void Add(RaycasterBase* raycaster);
    // An unlisted raycaster is ignored.
    static void Remove(RaycasterBase* raycaster);
    // The list itself: callers read it, they do not keep or change it.
    static RaycasterList* GetAll();
};
} // namespace OrvixEngine::UI
