// The script classes of the immediate-mode GUI tests: a behaviour whose
// OnGUI runs what the test installs for its instance, and recording
// stand-ins of the managed GUI methods the native side calls by name
// (GUIUtility.BeginGUI, EndGUI and EndGUIFromException,
// GUI.CallWindowDelegate). The stand-ins go when the scripting API's own
// classes land; the event is the scripting API's own.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace OrvixEngine
{
struct GUIUtility : System::Object
{
    static void BeginGUI(std::int32_t skinMode, std::int32_t instanceID, std::int32_t layoutType);
    static void EndGUI(std::int32_t layoutType);
    static bool EndGUIFromException(System::Exception* exception);
};

struct GUI : System::Object
{
    static void CallWindowDelegate(System::Object* function, std::int32_t id, System::Object* skin,
                                   std::int32_t forceRect, float width, float height,
                                   System::Object* style);
};
} // namespace OrvixEngine

namespace IMGUITests
{
// OnGUI runs the function the test set for the behaviour's instance ID.
struct GUIBehaviour : OrvixEngine::MonoBehaviour
{
    void OnGUI();
};

// A window function object: CallWindowDelegate runs the test's window body.
struct WindowFunction : System::Object
{
};
} // namespace IMGUITests

// What the stand-ins saw and do.
struct GUIStandIns
{
    // The layout type of the running OnGUI (BeginGUI's last argument).
    int layoutType = -1;
    int beginCount = 0;
    int endCount = 0;
    int endFromExceptionCount = 0;
    // EndGUIFromException's answer.
    bool exitSignal = false;
    // Run by CallWindowDelegate with the window id.
    std::function<void(std::int32_t)> windowBody;
    std::vector<std::string> windowCalls;
};
GUIStandIns& StandIns();

// The OnGUI body of each behaviour, by instance ID.
void SetOnGUI(InstanceID behaviour, std::function<void()> body);
void ClearOnGUIBodies();
