// OrvixEngine.AttributeHelperEngine: how the engine reads the attributes of a
// script class. The scripting manager finds these static methods by name
// when it loads; the engine calls them through script invocations with the
// class's System.Type. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/Attributes.h"

namespace OrvixEngine
{
struct AttributeHelperEngine : System::Object
{
    static inline ScriptStatic<ScriptArray<SingleComponentAttribute*>*, AttributeHelperEngine>
        s_SingleComponentAttributes;
    static inline ScriptStatic<ScriptArray<EditModeScriptAttribute*>*, AttributeHelperEngine>
        s_EditModeScriptAttributes;
    static inline ScriptStatic<ScriptArray<ComponentRequirementAttribute*>*,
                               AttributeHelperEngine>
        s_ComponentRequirementAttributes;
    static void StaticCtor();

    // The most basic class from the type up to (not including) MonoBehaviour
    // that carries SingleComponentAttribute itself; null when none does.
    static System::Type* GetParentTypeDisallowingMultipleInclusion(System::Type* type);
    // The component types the class and its bases below MonoBehaviour
    // require, nulls left out; null when none. A direct MonoBehaviour
    // subclass with one requirement gets that requirement's three types as
    // they are (nulls included).
    static ScriptArray<System::Type*>* GetRequiredComponents(System::Type* klass);
    // Whether the class or a base below MonoBehaviour carries
    // EditModeScriptAttribute itself.
    static bool CheckIsEditorScript(System::Type* klass);
};
} // namespace OrvixEngine
