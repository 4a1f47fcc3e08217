// SetIfChanged, behind every UI property setter: stores a value only when it
// differs from the stored one and says whether it did, so a setter marks its
// component dirty only on a real change. GetOrAddComponent finds a
// component or adds one. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>
#include <type_traits>

namespace OrvixEngine::UI
{
// Reference form: two nulls are equal; otherwise the stored object's own
// Equals decides (engine-object equality for engine objects, so a destroyed
// stored object equals a new null).
template <class T>
requires std::is_pointer_v<T> && std::is_base_of_v<System::Object, std::remove_pointer_t<T>>
bool SetIfChanged(T& stored, T value)
{
    if (stored == nullptr && value == nullptr)
        return false;
    if (stored != nullptr && stored->Equals(value))
        return false;
    stored = value;
    return true;
}

// Value forms compared exactly: bool, int32, 16-bit characters and the
// int32 enumerations.
template <class T>
requires std::is_same_v<T, bool> || std::is_same_v<T, std::int32_t> ||
    std::is_same_v<T, char16_t> ||
    (std::is_enum_v<T>&& std::is_same_v<std::underlying_type_t<T>, std::int32_t>)bool SetIfChanged(
        T& stored, T value)
{
    if (stored == value)
        return false;
    stored = value;
    return true;
}

// Exact comparison, where a NaN equals a NaN (the boxed float's Equals).
bool SetIfChanged(float& stored, float value);
// Each component compared exactly (not the tolerant Vector2 operator).
bool SetIfChanged(Vector2& stored, Vector2 value);
// The four channels by ==: a NaN channel always counts as a change.
bool SetIfChanged(Color& stored, Color value);

// The first T on the object when it is alive, else a new T added to it.
template <class T> T* GetOrAddComponent(OrvixEngine::GameObject* gameObject)
{
    T* component = ScriptNullCheck(gameObject)->GetComponent<T>();
    if (OrvixEngine::Object::op_Implicit(component))
        return component;
    return gameObject->AddComponent<T>();
}
} // namespace OrvixEngine::UI
