// Native bodies of OrvixEngine.PlayerPrefs over the engine's preference
// store (the shell's user defaults). A write the store refuses, or one made
// while no store is installed, answers false, so script code raises instead
// of believing the value was kept.
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Services/Prefs/PlayerPrefs.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>
#include <string>

namespace
{
// The UTF-8 key is a temporary that lives until the end of the full expression, so its c_str()
// stays valid for the whole store call. Splitting the expression and keeping only the pointer
// would leave it dangling.
ScriptingBool PlayerPrefsTrySetIntBody(ICallString key, std::int32_t value)
{
    return PlayerPrefs::SetInt(key.ToUTF8().c_str(), value) ? 1 : 0;
}

ScriptingBool PlayerPrefsTrySetFloatBody(ICallString key, float value)
{
    return PlayerPrefs::SetFloat(key.ToUTF8().c_str(), value) ? 1 : 0;
}

// Both texts are passed as C strings and therefore end at the first NUL character: a value of
// "ab", NUL, "cd" reaches the store as "ab".
ScriptingBool PlayerPrefsTrySetStringBody(ICallString key, ICallString value)
{
    return PlayerPrefs::SetString(key.ToUTF8().c_str(), value.ToUTF8().c_str()) ? 1 : 0;
}

// The default is handed to the store, which decides between it and a kept value. No separate
// HasKey test is made, unlike in the string getter.
std::int32_t PlayerPrefsGetIntBody(ICallString key, std::int32_t defaultValue)
{
    return PlayerPrefs::GetInt(key.ToUTF8().c_str(), defaultValue);
}

float PlayerPrefsGetFloatBody(ICallString key, float defaultValue)
{
    return PlayerPrefs::GetFloat(key.ToUTF8().c_str(), defaultValue);
}

// A stored string always wins; the default is handed back as the caller's
// own string, so a null default stays null.
ScriptingStringPtr PlayerPrefsGetStringBody(ICallString key, ICallString defaultValue)
{
    // Kept in a named string because two store calls use it, and the pointers from c_str() are
    // valid only while it lives.
    const std::string keyText = key.ToUTF8();
    // Asking first allows a missing key to return the caller's string object itself, without a
    // round trip through UTF-8 that would build a new one.
    if (!PlayerPrefs::HasKey(keyText.c_str()))
        return defaultValue.GetScriptingString();
    // Reached only when the key exists. GetString still takes a default, so the converted text is
    // supplied for the case where it yields no stored string.
    const std::string fallback = defaultValue.ToUTF8();
    const std::string value = PlayerPrefs::GetString(keyText.c_str(), fallback.c_str());
    // Makes a new script string from the C string, so the result is a different object from the
    // default even when the texts are equal.
    return ScriptingStringNew(value.c_str());
}

ScriptingBool PlayerPrefsHasKeyBody(ICallString key)
{
    return PlayerPrefs::HasKey(key.ToUTF8().c_str()) ? 1 : 0;
}

// Has no result, so script cannot tell from this call whether the key existed. HasKey has to be
// asked beforehand if that matters.
void PlayerPrefsDeleteKeyBody(ICallString key)
{
    PlayerPrefs::DeleteKey(key.ToUTF8().c_str());
}

void PlayerPrefsDeleteAllBody()
{
    PlayerPrefs::DeleteAll();
}

// Takes no key and reports nothing back: it is a request about the whole store, and unlike the
// TrySet bodies it gives script no success flag.
void PlayerPrefsSaveBody()
{
    PlayerPrefs::Save();
}

// The body's parameter and return types must match the script declaration exactly, because the
// cast to an untyped pointer hides any difference until the call is made.
void Register_OrvixEngine_PlayerPrefs_TrySetInt()
{
    AddInternalCall("OrvixEngine.PlayerPrefs::TrySetInt",
                    reinterpret_cast<const void*>(&PlayerPrefsTrySetIntBody));
}
void Register_OrvixEngine_PlayerPrefs_TrySetFloat()
{
    AddInternalCall("OrvixEngine.PlayerPrefs::TrySetFloat",
                    reinterpret_cast<const void*>(&PlayerPrefsTrySetFloatBody));
}
// The registered name contains "Set" twice while the body's name has it once. Binding goes by the
// string, so it has to stay equal to the script method's name, and tidying it on this side alone
// would break the link.
void Register_OrvixEngine_PlayerPrefs_TrySetSetString()
{
    AddInternalCall("OrvixEngine.PlayerPrefs::TrySetSetString",
                    reinterpret_cast<const void*>(&PlayerPrefsTrySetStringBody));
}
void Register_OrvixEngine_PlayerPrefs_GetInt()
{
    AddInternalCall("OrvixEngine.PlayerPrefs::GetInt",
                    reinterpret_cast<const void*>(&PlayerPrefsGetIntBody));
}
void Register_OrvixEngine_PlayerPrefs_GetFloat()
{
    AddInternalCall("OrvixEngine.PlayerPrefs::GetFloat",
                    reinterpret_cast<const void*>(&PlayerPrefsGetFloatBody));
}
void Register_OrvixEngine_PlayerPrefs_GetString()
{
    AddInternalCall("OrvixEngine.PlayerPrefs::GetString",
                    reinterpret_cast<const void*>(&PlayerPrefsGetStringBody));
}
void Register_OrvixEngine_PlayerPrefs_HasKey()
{
    AddInternalCall("OrvixEngine.PlayerPrefs::HasKey",
                    reinterpret_cast<const void*>(&PlayerPrefsHasKeyBody));
}
void Register_OrvixEngine_PlayerPrefs_DeleteKey()
{
    AddInternalCall("OrvixEngine.PlayerPrefs::DeleteKey",
                    reinterpret_cast<const void*>(&PlayerPrefsDeleteKeyBody));
}
void Register_OrvixEngine_PlayerPrefs_DeleteAll()
{
    AddInternalCall("OrvixEngine.PlayerPrefs::DeleteAll",
                    reinterpret_cast<const void*>(&PlayerPrefsDeleteAllBody));
}
void Register_OrvixEngine_PlayerPrefs_Save()
{
    AddInternalCall("OrvixEngine.PlayerPrefs::Save",
                    reinterpret_cast<const void*>(&PlayerPrefsSaveBody));
}

// Each Register function above appears here once. One that is left out would still compile, but
// its script method would not be bound through this list.
const ScriptBindingRegistrationFunction kPlayerPrefsBindings[] = {
    &Register_OrvixEngine_PlayerPrefs_TrySetInt,
    &Register_OrvixEngine_PlayerPrefs_TrySetFloat,
    &Register_OrvixEngine_PlayerPrefs_TrySetSetString,
    &Register_OrvixEngine_PlayerPrefs_GetInt,
    &Register_OrvixEngine_PlayerPrefs_GetFloat,
    &Register_OrvixEngine_PlayerPrefs_GetString,
    &Register_OrvixEngine_PlayerPrefs_HasKey,
    &Register_OrvixEngine_PlayerPrefs_DeleteKey,
    &Register_OrvixEngine_PlayerPrefs_DeleteAll,
    &Register_OrvixEngine_PlayerPrefs_Save,
};
// Constructed during static initialisation. The table is defined above it in the same file and
// holds only function addresses, so it is ready by then.
const ScriptBindingRegistrationList s_PlayerPrefsBindings(kPlayerPrefsBindings);
} // namespace
