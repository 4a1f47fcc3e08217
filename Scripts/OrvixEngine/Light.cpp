/*
 * Forwards a light's colour, intensity and shadow settings to engine functions, and registers the
 * wrapper with the script runtime. Each member hands this, plus a value or an output pointer, to a
 * file-level binding identified by its full script signature. No setting is cached here, so a
 * getter asks the engine on each call. Values go out as the caller gave them, without a range
 * check.
 */
#include "Scripts/OrvixEngine/Light.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Color;
using OrvixEngine::Light;

namespace
{
ScriptBinding<void(Light*, Color*)> s_GetColor(
    "OrvixEngine.Light::INTERNAL_get_color(OrvixEngine.Color&)");
ScriptBinding<void(Light*, Color*)> s_SetColor(
    "OrvixEngine.Light::INTERNAL_set_color(OrvixEngine.Color&)");
ScriptBinding<float(Light*)> s_GetIntensity("OrvixEngine.Light::get_intensity()");
ScriptBinding<void(Light*, float)> s_SetIntensity(
    "OrvixEngine.Light::set_intensity(System.Single)");
ScriptBinding<float(Light*)> s_GetShadowStrength("OrvixEngine.Light::get_shadowStrength()");
ScriptBinding<void(Light*, float)> s_SetShadowStrength(
    "OrvixEngine.Light::set_shadowStrength(System.Single)");
ScriptBinding<void(Light*, float)> s_SetShadowBias(
    "OrvixEngine.Light::set_shadowBias(System.Single)");
} // namespace

Color Light::get_color()
{
    // Starts zeroed because the binding returns nothing: the colour comes back through this
    // pointer.
    Color color{};
    s_GetColor(this, &color);
    return color;
}

void Light::set_color(Color value)
{
    // The pointer refers to this call's own copy, not to the caller's colour.
    s_SetColor(this, &value);
}

float Light::get_intensity()
{
    return s_GetIntensity(this);
}

void Light::set_intensity(float value)
{
    s_SetIntensity(this, value);
}

float Light::get_shadowStrength()
{
    return s_GetShadowStrength(this);
}

void Light::set_shadowStrength(float value)
{
    s_SetShadowStrength(this, value);
}

void Light::set_shadowBias(float value)
{
    s_SetShadowBias(this, value);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Light, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Behaviour>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(get_color, set_color, get_intensity, set_intensity, get_shadowStrength,
                  set_shadowStrength, set_shadowBias);
}
} // namespace
