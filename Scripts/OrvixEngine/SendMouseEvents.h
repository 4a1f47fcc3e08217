// Pointer messages for scripts: once per frame the player loop asks which
// GUI-layer element, 3D collider and 2D collider lie under the mouse, through
// every camera in order, and sends the objects found the press, drag, click,
// release, enter, hover and leave messages. The immediate-mode GUI calls
// SetMouseMoved when it used the mouse, so the next pass hits nothing. Both
// entry points are called by name. Main thread only; nothing is locked.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace OrvixEngine
{
struct Camera;
struct GameObject;

// An object under the pointer and the camera it was hit through.
struct MouseHitInfo
{
    GameObject* target;
    Camera* camera;

    // Both alive: a destroyed object or camera counts as no hit.
    bool IsSet();
    // The same object through the same camera, by engine equality.
    static bool SameHit(MouseHitInfo a, MouseHitInfo b);
    // The message to the target; no receiver is required. A null target
    // raises NullReferenceException.
    void SendMessage(System::String* name);
};

struct SendMouseEvents : System::Object
{
    // Slots of the three hit arrays.
    static constexpr std::int32_t kHitGUILayer = 0;
    static constexpr std::int32_t kHit3D = 1;
    static constexpr std::int32_t kHit2D = 2;

    static inline ScriptStatic<bool, SendMouseEvents> s_MouseUsed;
    static inline ScriptStatic<ScriptArray<MouseHitInfo>*, SendMouseEvents> m_LastHit;
    static inline ScriptStatic<ScriptArray<MouseHitInfo>*, SendMouseEvents> m_MouseDownHit;
    static inline ScriptStatic<ScriptArray<MouseHitInfo>*, SendMouseEvents> m_CurrentHit;
    // Kept between frames while the number of cameras holds.
    static inline ScriptStatic<ScriptArray<Camera*>*, SendMouseEvents> m_Cameras;

    static void StaticCtor();
    static void SetMouseMoved();
    // skipRTCameras != 0: cameras that render into a texture are skipped.
    static void DoSendMouseEvents(std::int32_t skipRTCameras);
    static void SendHitEvents(std::int32_t i, MouseHitInfo hit);
};
} // namespace OrvixEngine
