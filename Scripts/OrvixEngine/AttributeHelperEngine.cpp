// OrvixEngine.AttributeHelperEngine: the walks over a script class's own
// attributes and those of its bases below MonoBehaviour.
#include "Scripts/OrvixEngine/AttributeHelperEngine.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/StackAndQueue.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

using OrvixEngine::AttributeHelperEngine;

void AttributeHelperEngine::StaticCtor()
{
    s_SingleComponentAttributes = ScriptArrayNew<SingleComponentAttribute*>(1);
    s_EditModeScriptAttributes = ScriptArrayNew<EditModeScriptAttribute*>(1);
    s_ComponentRequirementAttributes = ScriptArrayNew<ComponentRequirementAttribute*>(1);
}

// Climbs from the type to its bases while pushing, then pops, so the class nearest MonoBehaviour
// is tested first. With C : B : A : MonoBehaviour and the attribute on B and C, the pops give A,
// which lacks it, then B, which is returned; C is never examined.
System::Type* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(System::Type* type)
{
    System::Type* monoBehaviour = ScriptTypeObjectOf<MonoBehaviour>();
    auto* types = ScriptNew<System::Collections::Generic::Stack<System::Type*>>();
    // The null test ends the climb for a type that does not derive from MonoBehaviour. For
    // MonoBehaviour itself nothing is pushed and the answer is null.
    for (; type != nullptr && type != monoBehaviour; type = type->get_BaseType())
        types->Push(type);
    System::Type* attributeType = ScriptTypeObjectOf<SingleComponentAttribute>();
    while (types->get_Count() > 0)
    {
        System::Type* candidate = types->Pop();
        if (candidate->GetCustomAttributes(attributeType, false)->Length() > 0)
            return candidate;
    }
    return nullptr;
}

ScriptArray<System::Type*>* AttributeHelperEngine::GetRequiredComponents(System::Type* klass)
{
    System::Type* monoBehaviour = ScriptTypeObjectOf<MonoBehaviour>();
    System::Type* attributeType = ScriptTypeObjectOf<ComponentRequirementAttribute>();
    System::Collections::Generic::List<System::Type*>* result = nullptr;
    while (klass != nullptr && klass != monoBehaviour)
    {
        // Inherited attributes are left out because the loop visits the bases itself; including
        // them would collect a base's requirements more than once.
        ScriptArray<System::Object*>* attributes = klass->GetCustomAttributes(attributeType, false);
        // Advanced before the attributes are read, so in the loop below klass is already the base
        // of the class that carries them.
        klass = klass->get_BaseType();
        for (std::int32_t i = 0; i < attributes->Length(); ++i)
        {
            auto* requirement = ScriptCast<ComponentRequirementAttribute>(attributes->At(i));
            // The shortcut also serves a derived class without requirements of its own. With B : A
            // : MonoBehaviour and one requirement only on A, the list is still null at A, so three
            // slots come back, nulls included. If B has a requirement too, the list exists by then
            // and nulls are dropped. Callers must therefore accept null entries.
            if (result == nullptr && attributes->Length() == 1 && klass == monoBehaviour)
            {
                auto* types = ScriptArrayNew<System::Type*>(3);
                types->At(0) = requirement->m_Type0;
                types->At(1) = requirement->m_Type1;
                types->At(2) = requirement->m_Type2;
                return types;
            }
            // Created at the first attribute, so null at the end means that no attribute was
            // found. Attributes on this path whose types are all null give an empty array instead.
            if (result == nullptr)
                result = ScriptNew<System::Collections::Generic::List<System::Type*>>();
            for (System::Type* required :
                 {requirement->m_Type0, requirement->m_Type1, requirement->m_Type2})
            {
                // Types are added in the order met, the most derived class first, and repeated
                // types are kept.
                if (required != nullptr)
                    result->Add(required);
            }
        }
    }
    return result != nullptr ? result->ToArray() : nullptr;
}

bool AttributeHelperEngine::CheckIsEditorScript(System::Type* klass)
{
    System::Type* monoBehaviour = ScriptTypeObjectOf<MonoBehaviour>();
    System::Type* attributeType = ScriptTypeObjectOf<EditModeScriptAttribute>();
    // One hit settles the answer, so this climbs directly and needs no stack.
    for (; klass != nullptr && klass != monoBehaviour; klass = klass->get_BaseType())
    {
        if (klass->GetCustomAttributes(attributeType, false)->Length() > 0)
            return true;
    }
    return false;
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::AttributeHelperEngine, "OrvixEngine.dll", "OrvixEngine")
{
    // Abstract together with sealed is how .NET metadata marks a static class.
    builder.Flags(kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("_singleComponentAttributes", &ORVIX_SELF::s_SingleComponentAttributes,
                        kScriptFieldPrivate);
    builder.StaticField("_editModeScriptAttributes", &ORVIX_SELF::s_EditModeScriptAttributes,
                        kScriptFieldPrivate);
    builder.StaticField("_componentRequirementAttributes",
                        &ORVIX_SELF::s_ComponentRequirementAttributes, kScriptFieldPrivate);
    ORVIX_METHODS(GetParentTypeDisallowingMultipleInclusion, GetRequiredComponents,
                  CheckIsEditorScript);
}
} // namespace
