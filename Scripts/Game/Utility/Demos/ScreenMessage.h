// A one-line message any script can put near the bottom-left corner of the
// screen: the first Show makes a display object whose behaviour draws the
// message with the immediate-mode GUI, fading it in over one second of game
// time; Hide removes it at once. Main thread only (the statics are not
// guarded).
#pragma once

#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct GameObject;
struct GUIStyle;
struct GUIStyleState;
} // namespace OrvixEngine

namespace Kelvandor
{
struct ScreenMessageDisplay;

struct ScreenMessage : System::Object
{
    static inline ScriptStatic<OrvixEngine::GameObject*, ScreenMessage> displayObject;
    static inline ScriptStatic<OrvixEngine::Color, ScreenMessage> messageColor;

    static void StaticCtor();

    static void Show(System::String* text, float r, float g, float b, float a);
    static void Hide();
    // Makes the display object when none lives (after a scene change the
    // stored one is gone); the live object's display either way.
    static ScreenMessageDisplay* EnsureDisplay();
};

struct ScreenMessageDisplay : OrvixEngine::MonoBehaviour
{
    static inline ScriptStatic<System::String*, ScreenMessageDisplay> message;
    static inline ScriptStatic<bool, ScreenMessageDisplay> visible;
    static inline ScriptStatic<float, ScreenMessageDisplay> changeTime;

    OrvixEngine::GUIStyle* style;
    OrvixEngine::GUIStyleState* styleState;

    static void StaticCtor();
    void Ctor();
    void Start();
    void OnGUI();
};
} // namespace Kelvandor
