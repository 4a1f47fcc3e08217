/*
 * Keeps one shared set of clip providers and updates their clipping on request. Register and
 * Unregister are static and reach the set through get_instance, which makes the registry on first
 * use, while CullAll runs on the instance.
 */
#include "Scripts/OrvixEngine.UI/Clipping/ClipProviderRegistry.h"

namespace OrvixEngine::UI
{
void ClipProviderRegistry::Ctor()
{
    providers = ScriptNew<ListSet<IClipProvider*>>();
}

ClipProviderRegistry* ClipProviderRegistry::get_instance()
{
    if (s_Instance == nullptr)
        s_Instance = ScriptNew<ClipProviderRegistry>();
    return s_Instance;
}

void ClipProviderRegistry::Register(IClipProvider* provider)
{
    if (provider == nullptr)
        return;
    get_instance()->providers->Add(provider);
}

void ClipProviderRegistry::Unregister(IClipProvider* provider)
{
    if (provider == nullptr)
        return;
    get_instance()->providers->Remove(provider);
}

void ClipProviderRegistry::CullAll()
{
    // The count is read on each step, so a provider added during the walk is still visited.
    // Providers should not unregister meanwhile: with A, B, C, removing A at index 0 moves C
    // there, and this pass misses C.
    for (std::int32_t i = 0; i < providers->get_Count(); ++i)
        ScriptNullCheck(providers->get_Item(i))->UpdateClipping();
}

constexpr const char* kClipImage = "OrvixEngine.UI.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::IClipProvider, kClipImage, "OrvixEngine.UI")
{
    ORVIX_INTERFACE_METHODS(UpdateClipping);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::ClipProviderRegistry, kClipImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(providers);
    builder.StaticField("s_Instance", &ClipProviderRegistry::s_Instance, kScriptFieldPrivate);
    builder.Constructor<&ClipProviderRegistry::Ctor>(kScriptMethodPrivate);
    ORVIX_METHODS(get_instance, Register, Unregister, CullAll);
}
} // namespace OrvixEngine::UI
