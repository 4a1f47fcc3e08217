/*
 * Passes the script side's quality calls to the engine, one binding for each operation. The level
 * and its settings live in the engine, so nothing is cached here and each getter asks again. The
 * one member without a binding of its own is the short SetQualityLevel, which goes through the
 * two-argument form.
 */
#include "Scripts/OrvixEngine/QualitySettings.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::QualitySettings;

namespace
{
ScriptBinding<ScriptArray<System::String*>*()> s_QualityGetNames("OrvixEngine.QualitySettings::get_names()");
ScriptBinding<std::int32_t()> s_QualityGetLevel("OrvixEngine.QualitySettings::GetQualityLevel()");
// System.Boolean in the signature text is std::int32_t in the C++ type: flags travel as 32-bit
// integers, here and in the two stepping bindings.
ScriptBinding<void(std::int32_t, std::int32_t)> s_QualitySetLevel(
    "OrvixEngine.QualitySettings::SetQualityLevel(System.Int32,System.Boolean)");
ScriptBinding<void(std::int32_t)> s_QualityIncreaseLevel("OrvixEngine.QualitySettings::IncreaseLevel(System.Boolean)");
ScriptBinding<void(std::int32_t)> s_QualityDecreaseLevel("OrvixEngine.QualitySettings::DecreaseLevel(System.Boolean)");
ScriptBinding<void(float)> s_QualitySetShadowDistance(
    "OrvixEngine.QualitySettings::set_shadowDistance(System.Single)");
ScriptBinding<void(std::int32_t)> s_QualitySetAntiAliasing("OrvixEngine.QualitySettings::set_antiAliasing(System.Int32)");
ScriptBinding<std::int32_t()> s_QualityGetActiveColorSpace(
    "OrvixEngine.QualitySettings::get_activeColorSpace()");
} // namespace

ScriptArray<System::String*>* QualitySettings::get_names()
{
    return s_QualityGetNames();
}

std::int32_t QualitySettings::GetQualityLevel()
{
    return s_QualityGetLevel();
}

void QualitySettings::SetQualityLevel(std::int32_t index, bool applyExpensiveChanges)
{
    // The flag is spelled out as 1 or 0 to match the binding's integer parameter.
    s_QualitySetLevel(index, applyExpensiveChanges ? 1 : 0);
}

// SetQualityLevel(2) is SetQualityLevel(2, true); a caller that wants to put off the costly
// changes has to pass false itself.
void QualitySettings::SetQualityLevel(std::int32_t index)
{
    SetQualityLevel(index, true);
}

// Takes no index: the engine steps from whatever level is current at the time of the call.
void QualitySettings::IncreaseLevel(bool applyExpensiveChanges)
{
    s_QualityIncreaseLevel(applyExpensiveChanges ? 1 : 0);
}

void QualitySettings::DecreaseLevel(bool applyExpensiveChanges)
{
    s_QualityDecreaseLevel(applyExpensiveChanges ? 1 : 0);
}

void QualitySettings::set_shadowDistance(float value)
{
    s_QualitySetShadowDistance(value);
}

void QualitySettings::set_antiAliasing(std::int32_t value)
{
    s_QualitySetAntiAliasing(value);
}

std::int32_t QualitySettings::get_activeColorSpace()
{
    return s_QualityGetActiveColorSpace();
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::QualitySettings, "OrvixEngine.dll", "OrvixEngine")
{
    using Q = OrvixEngine::QualitySettings;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(get_names, GetQualityLevel);
    // Overloaded, so it can't go in the macro list by name alone; the cast selects the form that
    // calls the binding directly.
    BindingMethod<static_cast<void (*)(std::int32_t, bool)>(&Q::SetQualityLevel)>(builder, "SetQualityLevel");
    // Uses plain Method, unlike its neighbours, because this overload only forwards to the other
    // one and has no binding behind it.
    builder.Method<static_cast<void (*)(std::int32_t)>(&Q::SetQualityLevel)>("SetQualityLevel");
    ORVIX_BINDING_METHODS(IncreaseLevel, DecreaseLevel, set_shadowDistance, set_antiAliasing, get_activeColorSpace);
}
} // namespace
