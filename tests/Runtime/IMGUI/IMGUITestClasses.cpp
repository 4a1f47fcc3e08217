#include "IMGUITestClasses.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Mono/ScriptingWrapper.h"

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
    StandIns() = GUIStandIns();
}

void OrvixEngine::GUIUtility::BeginGUI(std::int32_t, std::int32_t, std::int32_t layoutType)
{
    StandIns().layoutType = layoutType;
    ++StandIns().beginCount;
}

void OrvixEngine::GUIUtility::EndGUI(std::int32_t)
{
    ++StandIns().endCount;
}

bool OrvixEngine::GUIUtility::EndGUIFromException(System::Exception*)
{
    ++StandIns().endFromExceptionCount;
    return StandIns().exitSignal;
}

void OrvixEngine::GUI::CallWindowDelegate(System::Object* function, std::int32_t id,
                                          System::Object*, std::int32_t forceRect, float width,
                                          float height, System::Object*)
{
    StandIns().windowCalls.push_back(
        std::to_string(id) + (function != nullptr ? " function" : " none") + " " +
        std::to_string(forceRect) + " " + std::to_string(static_cast<int>(width)) + "x" +
        std::to_string(static_cast<int>(height)));
    if (StandIns().windowBody)
        StandIns().windowBody(id);
}

void IMGUITests::GUIBehaviour::OnGUI()
{
    const auto found = Bodies().find(GetInstanceIDFromScriptingWrapper(this));
    if (found != Bodies().end() && found->second)
        found->second();
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::GUIUtility, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_METHODS(BeginGUI, EndGUI, EndGUIFromException);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::GUI, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_METHODS(CallWindowDelegate);
}
ORVIX_SCRIPT_CLASS(IMGUITests::GUIBehaviour, "BehaviourTests.dll", "IMGUITests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnGUI);
}
ORVIX_SCRIPT_CLASS(IMGUITests::WindowFunction, "BehaviourTests.dll", "IMGUITests") {}
} // namespace
