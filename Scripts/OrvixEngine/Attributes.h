// The attribute classes of the scripting API: plain data holders that the
// script runtime builds on demand for the classes, members and parameters
// they are written on. The engine reads three of them through
// AttributeHelperEngine (component requirements, single-instance components,
// edit-mode scripts) and two through script-field serialization
// (SerializeField, FormerlySerializedAsAttribute); the inspector attributes
// only carry their values in the player.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace OrvixEngine
{
// Marks each managed method of the scripting API whose body is a native
// binding (registered through BindingMethod, NativeBindingMethod.h).
struct NativeBindingMarkerAttribute : System::Attribute
{
};

// On a component class: the components it needs on its game object. Unset
// types stay null.
struct ComponentRequirementAttribute : System::Attribute
{
    System::Type* m_Type0;
    System::Type* m_Type1;
    System::Type* m_Type2;

    void Ctor(System::Type* requiredComponent) { m_Type0 = requiredComponent; }
    void Ctor(System::Type* requiredComponent, System::Type* requiredComponent2)
    {
        m_Type0 = requiredComponent;
        m_Type1 = requiredComponent2;
    }
};

// On a component class: a game object holds at most one component of the
// most basic class that carries it.
struct SingleComponentAttribute : System::Attribute
{
};

// On a script class: its callbacks run in edit mode too.
struct EditModeScriptAttribute : System::Attribute
{
};

struct ComponentMenuAttribute : System::Attribute
{
    System::String* m_MenuPath;
    std::int32_t m_Order;

    void Ctor(System::String* menuPath) { m_MenuPath = menuPath; }
    void Ctor(System::String* menuPath, std::int32_t order)
    {
        m_MenuPath = menuPath;
        m_Order = order;
    }
};

struct ContextCommandAttribute : System::Attribute
{
    System::String* m_CommandName;

    void Ctor(System::String* commandName) { m_CommandName = commandName; }
};

// On a stored field: a value saved under the old name is read into it.
struct FormerlySerializedAsAttribute : System::Attribute
{
    System::String* m_OldName;

    void Ctor(System::String* oldName) { m_OldName = oldName; }
};

// On a parameter: the default value of the overload that leaves it out, as
// text ("true", "false").
struct DefaultParameterValueAttribute : System::Attribute
{
    System::Object* m_Value;

    void Ctor(System::String* value) { m_Value = value; }
    // Equal only to another of this class with an equal value (both null
    // counts as equal).
    bool Equals_Impl(System::Object* other);
    // The value's hash; the attribute's own when the value is null.
    std::int32_t GetHashCode_Impl();
};

struct NotDocumentedAttribute : System::Attribute
{
};

// The rules a TypeRuleAttribute can name; scripting API methods use 1 and 2.
enum class TypeRule : std::int32_t
{
    None = 0,
    ArgumentType = 1,
    ArgumentArrayType = 2,
};

// On a generic-looking API method: how its result type follows from its
// arguments, kept as text.
struct TypeRuleAttribute : System::Attribute
{
    System::String* m_Rule;

    // Stores the rule's name.
    void Ctor(TypeRule rule);
    void Ctor(System::String* rule) { m_Rule = rule; }
    System::String* ToString_Impl() { return m_Rule; }
};

struct InspectorTooltipAttribute : System::Attribute
{
    System::String* m_Tooltip;

    void Ctor(System::String* tooltip) { m_Tooltip = tooltip; }
};

struct InspectorHeaderAttribute : System::Attribute
{
    System::String* m_Header;

    void Ctor(System::String* header) { m_Header = header; }
};

struct InspectorSpaceAttribute : System::Attribute
{
    float m_Height;

    void Ctor() { m_Height = 8.0f; }
    void Ctor(float height) { m_Height = height; }
};

struct InspectorRangeAttribute : System::Attribute
{
    float m_Min;
    float m_Max;

    void Ctor(float min, float max)
    {
        m_Min = min;
        m_Max = max;
    }
};

struct InspectorTextAreaAttribute : System::Attribute
{
    std::int32_t m_MinLines;
    std::int32_t m_MaxLines;

    void Ctor(std::int32_t minLines, std::int32_t maxLines)
    {
        m_MinLines = minLines;
        m_MaxLines = maxLines;
    }
};

struct InspectorMultilineAttribute : System::Attribute
{
    std::int32_t m_Lines;

    void Ctor(std::int32_t lines) { m_Lines = lines; }
};

// On a private field: script-field serialization stores it.
struct SerializeField : System::Attribute
{
};

// On a script class: script-field serialization stores its private fields.
struct SerializePrivateVariables : System::Attribute
{
};

// On an assembly that only the editor loads.
struct AssemblyIsEditorAssembly : System::Attribute
{
};
} // namespace OrvixEngine
