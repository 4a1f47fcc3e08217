// OrvixEngine.UI.ClipProviderRegistry: the set of enabled clip providers.
// The canvas rebuild registry runs CullAll between its layout and graphic
// stages, so every clipper recomputes its rectangle once per canvas update.
// A singleton made on first use; main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine.UI/Clipping/IClipProvider.h"
#include "Scripts/OrvixEngine.UI/Collections/ListSet.h"

namespace OrvixEngine::UI
{
struct ClipProviderRegistry : System::Object
{
    ListSet<IClipProvider*>* providers;

    static inline ClipProviderRegistry* s_Instance = nullptr;

    void Ctor();
    static ClipProviderRegistry* get_instance();
    // Nothing for null; a provider already registered stays once.
    static void Register(IClipProvider* provider);
    // The last provider takes the removed one's place; nothing for null or
    // for a provider that is not registered.
    static void Unregister(IClipProvider* provider);
    // UpdateClipping of every provider, in set order.
    void CullAll();
};
} // namespace OrvixEngine::UI
