/*
 * Stores an object's named values in two parallel lists, where one index joins a name to its
 * value. Ctor creates both lists and so must run before anything else. AddValue and GetValue look
 * names up through IndexOf, and GetString is GetValue with the type fixed to String.
 */
#include "Platform/ScriptRuntime/BaseLibrary/Serialization.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <string>

namespace System::Runtime::Serialization
{
void SerializationInfo::Ctor(Type* type)
{
    if (type == nullptr)
        ScriptRaiseArgumentNull("type");
    m_Type = type;
    m_Names = ScriptNew<Collections::Generic::List<String*>>();
    m_Values = ScriptNew<Collections::Generic::List<Object*>>();
}

// A linear search that gives -1 for an absent name. The null check here also serves AddValue and
// GetValue, which have none of their own.
std::int32_t SerializationInfo::IndexOf(String* name)
{
    if (name == nullptr)
        ScriptRaiseArgumentNull("name");
    for (std::int32_t i = 0; i < m_Names->get_Count(); ++i)
        if (String::Equals(m_Names->get_Item(i), name))
            return i;
    return -1;
}

void SerializationInfo::AddValue(String* name, Object* value)
{
    // Checked before either list changes, so a refused name leaves the stored values as they were.
    if (IndexOf(name) >= 0)
        ScriptRaise<SerializationException>(
            "Cannot add the same member twice to a SerializationInfo object.");
    // Both lists must grow together, or later names would point at the wrong values.
    m_Names->Add(name);
    m_Values->Add(value);
}

Object* SerializationInfo::GetValue(String* name, Type* type)
{
    const std::int32_t index = IndexOf(name);
    if (index < 0)
    {
        const std::string text = "Member '" + ScriptStringToUTF8(name) + "' was not found.";
        ScriptRaise<SerializationException>(text.c_str());
    }
    Object* value = m_Values->get_Item(index);
    // A stored null is returned whatever type is asked for, and a null type skips the check
    // altogether.
    if (value != nullptr && type != nullptr &&
        !ScriptClassIsSubclassOf(value->GetClass(), ScriptClassFromSystemType(type)))
        ScriptRaise<InvalidCastException>("The stored value is not of the type asked for.");
    return value;
}

String* SerializationInfo::GetString(String* name)
{
    // The plain cast is enough because GetValue has already refused any non-null value that is not
    // a String.
    return static_cast<String*>(GetValue(name, ScriptTypeObjectOf<String>()));
}

namespace
{
ORVIX_SCRIPT_CLASS(SerializationException, "mscorlib.dll", "System.Runtime.Serialization")
{
    builder.Parent<SystemException>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
}
ORVIX_SCRIPT_CLASS(SerializationBinder, "mscorlib.dll", "System.Runtime.Serialization")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSerializable);
    ORVIX_ABSTRACTS(BindToType);
}
ORVIX_SCRIPT_CLASS(StreamingContext, "mscorlib.dll", "System.Runtime.Serialization")
{
    builder.Field("state", &StreamingContext::m_State, kScriptFieldPrivate);
}
ORVIX_SCRIPT_CLASS(SerializationInfo, "mscorlib.dll", "System.Runtime.Serialization")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_Type, m_Names, m_Values);
    ORVIX_CONSTRUCTOR(Type*);
    ORVIX_METHODS(get_MemberCount, AddValue, GetValue, GetString);
}
ORVIX_SCRIPT_CLASS(ISerializable, "mscorlib.dll", "System.Runtime.Serialization")
{
    ORVIX_INTERFACE_METHODS(GetObjectData);
}
} // namespace
} // namespace System::Runtime::Serialization
