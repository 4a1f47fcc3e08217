// The script classes of the immediate-mode GUI tests: a behaviour whose
// OnGUI runs what the test installs for its instance, and a window function
// that runs the test's window body. The GUI pass entry and exit and the
// window delegate are the scripting API's own.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace IMGUITests
{
// OnGUI runs the function the test set for the behaviour's instance ID.
struct GUIBehaviour : OrvixEngine::MonoBehaviour
{
    void OnGUI();
};
} // namespace IMGUITests

// A window function (GUI.WindowFunction) that records its window id and
// runs the test's window body.
System::Object* NewWindowFunction();

// What the window functions saw and do.
struct GUIStandIns
{
    // Run by every window function with the window id.
    std::function<void(std::int32_t)> windowBody;
    std::vector<std::string> windowCalls;
};
GUIStandIns& StandIns();

// The OnGUI body of each behaviour, by instance ID.
void SetOnGUI(InstanceID behaviour, std::function<void()> body);
void ClearOnGUIBodies();
