/*
 * Registers the object collections with the script runtime: their interfaces, flags, private
 * storage fields and callable methods. The behaviour itself is inline in the classes, so a method
 * added there must also be listed here to be registered.
 */
#include "Platform/ScriptRuntime/BaseLibrary/ArrayListHashtable.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"

namespace
{
using namespace System::Collections;

ORVIX_SCRIPT_CLASS(IList, kCorlibImageName, "System.Collections")
{
    ORVIX_INTERFACE_METHODS(get_Count, get_Item, set_Item, Add, Contains, Clear);
}

ORVIX_SCRIPT_CLASS(IDictionary, kCorlibImageName, "System.Collections")
{
    ORVIX_INTERFACE_METHODS(get_Count, get_Item, set_Item, Add, Contains, Remove, Clear, get_Keys, get_Values);
}

ORVIX_SCRIPT_CLASS(ArrayList, kCorlibImageName, "System.Collections")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.Interface<IList>();
    builder.Interface<IEnumerable>();
    // The field is registered under a name that differs from the C++ member, so renaming the
    // member leaves the registered name intact.
    builder.Field("_list", &ArrayList::m_Items, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_Count, get_Item, set_Item, Add, Contains, Remove, RemoveAt, Clear, GetEnumerator);
}

ORVIX_SCRIPT_CLASS(Hashtable, kCorlibImageName, "System.Collections")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    // The method list below has to cover every IDictionary method; ContainsKey is an extra beside
    // Contains.
    builder.Interface<IDictionary>();
    builder.Field("_table", &Hashtable::m_Table, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_Count, get_Item, set_Item, Add, Contains, ContainsKey, Remove, Clear, get_Keys, get_Values);
}

ORVIX_SCRIPT_CLASS(Stack, kCorlibImageName, "System.Collections")
{
    // Registers no interface, so Stack is reached only through its own methods.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.Field("_stack", &Stack::m_Items, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_Count, Push, Pop, Peek, Contains, Clear);
}
} // namespace
