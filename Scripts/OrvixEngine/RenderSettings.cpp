/*
 * Forwards script reads of the scene's fog to the engine: the registration at the end exposes four
 * static getters, and each calls a binding object named by its script signature. Nothing is cached
 * or checked here, so every read makes a new call.
 */
#include "Scripts/OrvixEngine/RenderSettings.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::RenderSettings;

namespace
{
ScriptBinding<std::int32_t()> s_RenderSettingsGetFogMode("OrvixEngine.RenderSettings::get_fogMode()");
ScriptBinding<float()> s_RenderSettingsGetFogDensity("OrvixEngine.RenderSettings::get_fogDensity()");
ScriptBinding<float()> s_RenderSettingsGetFogStart("OrvixEngine.RenderSettings::get_fogStartDistance()");
ScriptBinding<float()> s_RenderSettingsGetFogEnd("OrvixEngine.RenderSettings::get_fogEndDistance()");
} // namespace

std::int32_t RenderSettings::get_fogMode()
{
    return s_RenderSettingsGetFogMode();
}

float RenderSettings::get_fogDensity()
{
    return s_RenderSettingsGetFogDensity();
}

float RenderSettings::get_fogStartDistance()
{
    return s_RenderSettingsGetFogStart();
}

float RenderSettings::get_fogEndDistance()
{
    return s_RenderSettingsGetFogEnd();
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::RenderSettings, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // These getters do nothing but call their bindings, so they are registered as binding methods;
    // no setter is registered.
    ORVIX_BINDING_METHODS(get_fogMode, get_fogDensity, get_fogStartDistance, get_fogEndDistance);
}
} // namespace
