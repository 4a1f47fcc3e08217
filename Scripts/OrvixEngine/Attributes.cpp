// The attribute classes' few behaviours and their registrations.
#include "Scripts/OrvixEngine/Attributes.h"

#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

// Two attributes are equal when their values are; the comparison is left to the value's own
// Equals, so it need not be the same object.
bool OrvixEngine::DefaultParameterValueAttribute::Equals_Impl(System::Object* other)
{
    // Gives null for a null argument as well as for an object of another class, so one test
    // rejects both.
    auto* attribute = ScriptAs<DefaultParameterValueAttribute>(other);
    if (attribute == nullptr)
        return false;
    // Handled apart because the call below goes through m_Value. A null value matches only another
    // null value.
    if (m_Value == nullptr)
        return attribute->m_Value == nullptr;
    return m_Value->Equals(attribute->m_Value);
}

std::int32_t OrvixEngine::DefaultParameterValueAttribute::GetHashCode_Impl()
{
    return m_Value != nullptr ? m_Value->GetHashCode() : System::Object::GetHashCode_Impl();
}

void OrvixEngine::TypeRuleAttribute::Ctor(TypeRule rule)
{
    // The field holds text, so the enum value is converted once here. The registration below also
    // offers a constructor that takes a string.
    m_Rule = ScriptToString(rule);
}

namespace
{
// Shared by all registrations in this namespace, so the attributes and the TypeRule enum land in
// the same image.
constexpr const char* kAttributeImage = "OrvixEngine.dll";

// A pure marker: it has no fields to register, and its presence on a target is all it tells.
ORVIX_SCRIPT_CLASS(OrvixEngine::NativeBindingMarkerAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
}
ORVIX_SCRIPT_CLASS(OrvixEngine::ComponentRequirementAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    // Three types are registered although the constructors take one or two.
    // AttributeHelperEngine::GetRequiredComponents reads all three fields and has to reckon with
    // nulls.
    ORVIX_FIELDS(m_Type0, m_Type1, m_Type2);
    ORVIX_CONSTRUCTOR(System::Type*);
    ORVIX_CONSTRUCTOR(System::Type*, System::Type*);
}
// AttributeHelperEngine looks for this marker on each class separately, without inheritance, to
// find the most basic class that carries it.
ORVIX_SCRIPT_CLASS(OrvixEngine::SingleComponentAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
}
// Found by AttributeHelperEngine::CheckIsEditorScript, for which one occurrence on the class or a
// base below MonoBehaviour is enough.
ORVIX_SCRIPT_CLASS(OrvixEngine::EditModeScriptAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
}
ORVIX_SCRIPT_CLASS(OrvixEngine::ComponentMenuAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    ORVIX_FIELDS(m_MenuPath, m_Order);
    // The path can be given alone or with an order, so both constructors have to be listed.
    ORVIX_CONSTRUCTOR(System::String*);
    ORVIX_CONSTRUCTOR(System::String*, std::int32_t);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::ContextCommandAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    ORVIX_FIELDS(m_CommandName);
    ORVIX_CONSTRUCTOR(System::String*);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::FormerlySerializedAsAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    ORVIX_FIELDS(m_OldName);
    ORVIX_CONSTRUCTOR(System::String*);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::DefaultParameterValueAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    ORVIX_FIELDS(m_Value);
    ORVIX_CONSTRUCTOR(System::String*);
    // Listed by their script names; the bodies are the functions above with the _Impl suffix.
    ORVIX_OVERRIDES(Equals, GetHashCode);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::NotDocumentedAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
}
// The one registration here that is an enum and not an attribute, hence no System::Attribute
// parent. The values are listed by name, so a new TypeRule value has to be added here as well.
ORVIX_SCRIPT_CLASS(OrvixEngine::TypeRule, kAttributeImage, "OrvixEngine")
{
    ORVIX_ENUM_VALUES(None, ArgumentType, ArgumentArrayType);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::TypeRuleAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    ORVIX_FIELDS(m_Rule);
    // Two ways to set the same m_Rule: from the enum, through the conversion above, or from text.
    ORVIX_CONSTRUCTOR(OrvixEngine::TypeRule);
    ORVIX_CONSTRUCTOR(System::String*);
    ORVIX_OVERRIDES(ToString);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::InspectorTooltipAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    ORVIX_FIELDS(m_Tooltip);
    ORVIX_CONSTRUCTOR(System::String*);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::InspectorHeaderAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    ORVIX_FIELDS(m_Header);
    ORVIX_CONSTRUCTOR(System::String*);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::InspectorSpaceAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    ORVIX_FIELDS(m_Height);
    // Usable with or without a height, so the parameterless form is registered next to the one
    // taking a float.
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(float);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::InspectorRangeAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    ORVIX_FIELDS(m_Min, m_Max);
    // Both parameters are floats, so the signature alone does not tell the minimum from the
    // maximum; the same holds for the two line counts of InspectorTextAreaAttribute.
    ORVIX_CONSTRUCTOR(float, float);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::InspectorTextAreaAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    ORVIX_FIELDS(m_MinLines, m_MaxLines);
    ORVIX_CONSTRUCTOR(std::int32_t, std::int32_t);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::InspectorMultilineAttribute, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    ORVIX_FIELDS(m_Lines);
    ORVIX_CONSTRUCTOR(std::int32_t);
}
// This and the two registrations after it are markers without fields or listed constructors; only
// their System::Attribute parent is declared.
ORVIX_SCRIPT_CLASS(OrvixEngine::SerializeField, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
}
ORVIX_SCRIPT_CLASS(OrvixEngine::SerializePrivateVariables, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
}
ORVIX_SCRIPT_CLASS(OrvixEngine::AssemblyIsEditorAssembly, kAttributeImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
}
} // namespace
