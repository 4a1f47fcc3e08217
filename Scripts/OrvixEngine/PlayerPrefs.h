// OrvixEngine.PlayerPrefs: integers, floats and strings kept across runs
// under text keys, and OrvixEngine.PreferenceWriteException, raised when the
// store refuses a write. Reading a key as another kind than it was stored
// as gives the default. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace OrvixEngine
{
struct PreferenceWriteException : System::Exception
{
    void Ctor(System::String* error) { System::Exception::Ctor(error); }
};

struct PlayerPrefs : System::Object
{
    static bool TrySetInt(System::String* key, std::int32_t value);
    static bool TrySetFloat(System::String* key, float value);
    static bool TrySetSetString(System::String* key, System::String* value);
    static void SetInt(System::String* key, std::int32_t value);
    static void SetFloat(System::String* key, float value);
    static void SetString(System::String* key, System::String* value);
    static std::int32_t GetInt(System::String* key, std::int32_t defaultValue);
    static std::int32_t GetInt(System::String* key);
    static float GetFloat(System::String* key, float defaultValue);
    static float GetFloat(System::String* key);
    static System::String* GetString(System::String* key, System::String* defaultValue);
    static System::String* GetString(System::String* key);
    static bool HasKey(System::String* key);
    static void DeleteKey(System::String* key);
    static void DeleteAll();
    static void Save();
};
} // namespace OrvixEngine
