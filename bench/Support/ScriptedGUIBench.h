// A Mesa GLES device with the script runtime, the scripting manager (images
// "OrvixEngine.dll" and "Bench.dll"), time, screen, text and the GUI module
// started, for benchmarks of script GUI code; and behaviours of a script
// class whose OnGUI the dispatcher runs. Main thread.
#pragma once

#include "Runtime/Core/Objects/ScriptingObjectBridge.h"

class GfxDeviceGLES;
class MonoBehaviour;

// Null when a part cannot start; `bench` names the program in the report.
GfxDeviceGLES* StartScriptedGUIForBench(int width, int height, const char* bench);
// A game object "GUI" with one behaviour of the class, without automatic
// layout; null with a report when it cannot be made.
MonoBehaviour* AddGUIBehaviourForBench(ScriptingClassPtr klass, const char* bench);
