/*
 * Holds the OnGUI bodies in a map keyed by instance ID, so the script class itself stores no test
 * state and a body can be replaced or dropped from outside. The behaviour looks its body up on
 * every call, and a window function likewise reads the shared record when it runs, so either can
 * be set after the object exists.
 */
#include "IMGUITestClasses.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"

#include <map>

namespace
{
std::map<InstanceID, std::function<void()>>& Bodies()
{
    static std::map<InstanceID, std::function<void()>> s_Bodies;
    return s_Bodies;
}
} // namespace

GUIStandIns& StandIns()
{
    static GUIStandIns s_StandIns;
    return s_StandIns;
}

void SetOnGUI(InstanceID behaviour, std::function<void()> body)
{
    Bodies()[behaviour] = std::move(body);
}

void ClearOnGUIBodies()
{
    Bodies().clear();
    // Assigning a fresh record drops the window body together with the recorded calls.
    StandIns() = GUIStandIns();
}

System::Object* NewWindowFunction()
{
    return ScriptLambda<OrvixEngine::GUI::WindowFunction>(
        [](std::int32_t id)
        {
            StandIns().windowCalls.push_back(std::to_string(id));
            if (StandIns().windowBody)
                StandIns().windowBody(id);
        });
}

void IMGUITests::GUIBehaviour::OnGUI()
{
    const auto found = Bodies().find(GetInstanceIDFromScriptingWrapper(this));
    // An empty std::function is skipped, since calling it would throw std::bad_function_call.
    if (found != Bodies().end() && found->second)
        found->second();
}

namespace
{
ORVIX_SCRIPT_CLASS(IMGUITests::GUIBehaviour, "BehaviourTests.dll", "IMGUITests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnGUI);
}
} // namespace
