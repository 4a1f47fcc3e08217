/*
 * Carries script preference calls to the engine's store through bindings named by their script
 * signatures, and keeps no values of its own. Writes come in two layers: the TrySet forms report a
 * refusal as false, and the Set forms call them and turn that false into a raised
 * PreferenceWriteException. Reads hand the caller's default down with the key, and the forms
 * without a default supply a zero or an empty string first. The registrations at the end publish
 * both types to script code.
 */
#include "Scripts/OrvixEngine/PlayerPrefs.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::PlayerPrefs;
using OrvixEngine::PreferenceWriteException;
using System::String;

namespace
{
// Script Booleans cross these bindings as 32-bit integers, which is why the wrappers compare the
// result with 0.
ScriptBinding<std::int32_t(String*, std::int32_t)> s_TrySetInt(
    "OrvixEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)");
ScriptBinding<std::int32_t(String*, float)> s_TrySetFloat(
    "OrvixEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)");
// The doubled Set is part of the name in the signature text, the C++ member and the registration,
// so the three have to stay in step.
ScriptBinding<std::int32_t(String*, String*)> s_TrySetSetString(
    "OrvixEngine.PlayerPrefs::TrySetSetString(System.String,System.String)");
ScriptBinding<std::int32_t(String*, std::int32_t)> s_GetInt(
    "OrvixEngine.PlayerPrefs::GetInt(System.String,System.Int32)");
ScriptBinding<float(String*, float)> s_GetFloat(
    "OrvixEngine.PlayerPrefs::GetFloat(System.String,System.Single)");
ScriptBinding<String*(String*, String*)> s_GetString(
    "OrvixEngine.PlayerPrefs::GetString(System.String,System.String)");
ScriptBinding<std::int32_t(String*)> s_HasKey("OrvixEngine.PlayerPrefs::HasKey(System.String)");
ScriptBinding<void(String*)> s_DeleteKey("OrvixEngine.PlayerPrefs::DeleteKey(System.String)");
ScriptBinding<void()> s_DeleteAll("OrvixEngine.PlayerPrefs::DeleteAll()");
ScriptBinding<void()> s_Save("OrvixEngine.PlayerPrefs::Save()");

// Shared by the three Set forms, so a refused integer, float or string write raises the same type
// with the same message. The noreturn mark holds only because ScriptRaise does not come back.
[[noreturn]] void RaisePreferenceWriteRefused()
{
    auto* exception = ScriptNew<PreferenceWriteException>(ORVIX_STR("Could not store preference value"));
    ScriptRaise(exception);
}
} // namespace

bool PlayerPrefs::TrySetInt(String* key, std::int32_t value)
{
    return s_TrySetInt(key, value) != 0;
}

bool PlayerPrefs::TrySetFloat(String* key, float value)
{
    return s_TrySetFloat(key, value) != 0;
}

bool PlayerPrefs::TrySetSetString(String* key, String* value)
{
    return s_TrySetSetString(key, value) != 0;
}

// Raises on refusal; a caller that would rather test a result uses TrySetInt, which makes the same
// write.
void PlayerPrefs::SetInt(String* key, std::int32_t value)
{
    if (!TrySetInt(key, value))
        RaisePreferenceWriteRefused();
}

void PlayerPrefs::SetFloat(String* key, float value)
{
    if (!TrySetFloat(key, value))
        RaisePreferenceWriteRefused();
}

void PlayerPrefs::SetString(String* key, String* value)
{
    if (!TrySetSetString(key, value))
        RaisePreferenceWriteRefused();
}

std::int32_t PlayerPrefs::GetInt(String* key, std::int32_t defaultValue)
{
    return s_GetInt(key, defaultValue);
}

// A missing key reads as 0, just like a stored 0; HasKey tells the two apart.
std::int32_t PlayerPrefs::GetInt(String* key)
{
    return GetInt(key, 0);
}

float PlayerPrefs::GetFloat(String* key, float defaultValue)
{
    return s_GetFloat(key, defaultValue);
}

float PlayerPrefs::GetFloat(String* key)
{
    return GetFloat(key, 0.0f);
}

String* PlayerPrefs::GetString(String* key, String* defaultValue)
{
    return s_GetString(key, defaultValue);
}

// The default handed down is the runtime's empty string, not null.
String* PlayerPrefs::GetString(String* key)
{
    return GetString(key, String::get_Empty());
}

bool PlayerPrefs::HasKey(String* key)
{
    return s_HasKey(key) != 0;
}

void PlayerPrefs::DeleteKey(String* key)
{
    s_DeleteKey(key);
}

void PlayerPrefs::DeleteAll()
{
    s_DeleteAll();
}

void PlayerPrefs::Save()
{
    s_Save();
}

namespace
{
constexpr const char* kPlayerPrefsImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::PreferenceWriteException, kPlayerPrefsImage, "OrvixEngine")
{
    // Mirrors the C++ base, so that script handlers for System.Exception also match this type.
    builder.Parent<System::Exception>();
    ORVIX_CONSTRUCTOR(String*);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::PlayerPrefs, kPlayerPrefsImage, "OrvixEngine")
{
    using P = OrvixEngine::PlayerPrefs;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(TrySetInt, TrySetFloat, TrySetSetString, SetInt, SetFloat, SetString);
    // The casts pick one overload each, since a bare &P::GetInt would be ambiguous. Both go in
    // under the same script name and differ only in their parameters.
    builder.Method<static_cast<std::int32_t (*)(String*, std::int32_t)>(&P::GetInt)>("GetInt");
    builder.Method<static_cast<std::int32_t (*)(String*)>(&P::GetInt)>("GetInt");
    builder.Method<static_cast<float (*)(String*, float)>(&P::GetFloat)>("GetFloat");
    builder.Method<static_cast<float (*)(String*)>(&P::GetFloat)>("GetFloat");
    builder.Method<static_cast<String* (*)(String*, String*)>(&P::GetString)>("GetString");
    builder.Method<static_cast<String* (*)(String*)>(&P::GetString)>("GetString");
    ORVIX_METHODS(HasKey, DeleteKey, DeleteAll, Save);
}
} // namespace
