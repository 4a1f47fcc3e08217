// Shared by the UI player tests: the in-process player started on the UI
// sample at the headless player's size, frames stepped as the shell steps
// them (touches published, then the engine's frame), one finger fed through
// the shell's touch entry points at a screen pixel, a probe that logs the
// pointer events its object receives, and the frame read back.
#pragma once

#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace UIPlayerSupport
{
// The headless player's screen.
constexpr int kScreenWidth = 160;
constexpr int kScreenHeight = 240;

// The player on the UI sample at kScreenWidth x kScreenHeight; check
// HasFatalFailure after it.
void StartOnUISample();

// Frames stepped so far by StepFrame.
int FrameCount();
// One shell frame: a deferred keyboard shown, touches published, then the
// engine's frame.
void StepFrame();

// The one finger, at a screen pixel (origin at the bottom left), through the
// shell's touch callbacks; it takes effect at the next StepFrame.
void TouchDown(float x, float y);
void TouchMove(float x, float y);
void TouchUp(float x, float y);

// "<frame> <object> <kind>" of every pointer event a probe received.
std::vector<std::string>& ProbeEvents();

// Logs press, release and click (with StepFrame's frame count).
struct PointerProbe : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
    void Note(const char* kind);
    void OnPointerPressed(OrvixEngine::UI::PointerEventInfo*) { Note("PointerPressed"); }
    void OnPointerReleased(OrvixEngine::UI::PointerEventInfo*) { Note("PointerReleased"); }
    void OnPointerClicked(OrvixEngine::UI::PointerEventInfo*) { Note("PointerClicked"); }
};

// The game object of that name with a script on it in the running scene,
// or null.
Orvix::GameObject* FindGameObjectNamed(const char* name);

// Attaches a script component of class T; null (and a failure) when it
// could not be added.
template <class T> T* AttachScript(Orvix::GameObject& owner)
{
    std::string error;
    auto* script = dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
        owner, MonoBehaviour::kClassID, ScriptClassOf<T>(), &error));
    EXPECT_NE(nullptr, script) << error;
    return script != nullptr ? reinterpret_cast<T*>(script->GetInstance()) : nullptr;
}

// The first script of class T (or a subclass) on the named game object of
// the running scene; null (and a failure) when there is none.
template <class T> T* ScriptOfClass(const char* gameObjectName)
{
    Orvix::GameObject* owner = FindGameObjectNamed(gameObjectName);
    EXPECT_NE(nullptr, owner) << gameObjectName;
    for (int i = 0; owner != nullptr && i < owner->GetComponentCount(); ++i)
    {
        auto* script = dynamic_cast<MonoBehaviour*>(owner->GetComponentPtrAtIndex(i));
        if (script != nullptr && script->GetInstance() != nullptr)
        {
            if (T* found = ScriptAs<T>(static_cast<System::Object*>(script->GetInstance())))
                return found;
        }
    }
    ADD_FAILURE() << "no script of that class on " << gameObjectName;
    return nullptr;
}

struct Rgba
{
    int r, g, b, a;
};

// The presented frame, read once; pixels by screen position (origin at the
// bottom left).
class ScreenPixels
{
public:
    ScreenPixels();
    bool IsValid() const { return m_Valid; }
    Rgba At(int x, int y) const;

private:
    std::vector<std::uint8_t> m_Rgba;
    bool m_Valid = false;
};

// The camera's clear colour of the UI sample, as read back.
Rgba SampleBackground();
// Whether the channels are within the tolerance of each other (alpha not
// compared).
bool Near(Rgba actual, Rgba expected, int tolerance = 3);
std::string Describe(Rgba colour);
} // namespace UIPlayerSupport
