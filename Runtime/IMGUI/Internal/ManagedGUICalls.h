// The managed GUI methods the native side calls by name around OnGUI and
// window functions. A method the scripting API lacks is skipped.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

// GUIUtility.EndGUIFromException(exception): true when the exception was the
// GUI's own exit signal. False without the method.
bool InvokeEndGUIFromException(ScriptingExceptionPtr exception);

// Event.Internal_MakeMasterEventCurrent() and SendMouseEvents.SetMouseMoved().
void InvokeMakeMasterEventCurrent();
void InvokeSetMouseMoved();
// GUIUtility.BeginGUI(skinMode, instanceID, layoutType) and
// GUIUtility.EndGUI(layoutType).
void InvokeBeginGUI(int skinMode, int instanceID, int layoutType);
void InvokeEndGUI(int layoutType);
