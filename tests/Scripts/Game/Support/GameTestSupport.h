// Shared by the game's test programs. They run script code on the test
// thread in the script component tests' engine (one stepped clock, the time
// manager and the delayed-call manager, frames driven in PlayerLoop's
// order): `GameScriptTest` gives each test a fresh scene past the engine's
// first frames, and `EventRecorder` records the calls its callbacks receive.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <string>
#include <vector>

namespace OrvixEngine::UI
{
struct Button;
}

namespace KelvandorTests
{
using CallLog = System::Collections::Generic::List<System::String*>;

// A listener whose callbacks append "<label>(<arguments>)" to a shared log.
// Callbacks made again for the same recorder and signature equal the first
// (same target and method), as the messenger's removal needs.
struct EventRecorder : System::Object
{
    System::String* m_Label;
    CallLog* m_Log;

    void Ctor(System::String* label, CallLog* log)
    {
        m_Label = label;
        m_Log = log;
    }

    template <class... T> void Record(T... args)
    {
        System::String* text = System::String::Concat(m_Label, "(");
        [[maybe_unused]] const char* separator = "";
        ((text = System::String::Concat(text, separator, args), separator = ","), ...);
        ScriptNullCheck(m_Log)->Add(System::String::Concat(text, ")"));
    }

    template <class... T> Kelvandor::EventCallback<T...>* Callback()
    {
        return ScriptDelegateNew<Kelvandor::EventCallback<T...>, &EventRecorder::Record<T...>>(
            this);
    }
};

EventRecorder* NewRecorder(const char* label, CallLog* log);
// The log's texts, in order.
std::vector<std::string> Texts(CallLog* log);

// Each test starts in a scene of its own: the last test's scene objects
// (the game timer's holder among them) are unloaded as a scene load does,
// and two frames have run, past the time manager's first frames that move no
// time.
class GameScriptTest : public ScriptWorldTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Frames of `frame` seconds until `seconds` have passed.
    static void RunSeconds(double seconds, double frame = 0.02);
    // Keeps a script object that only the fixture holds alive until the
    // test's end: the collector does not scan the fixture's own memory.
    template <class T> T* Root(T* object)
    {
        m_Roots.emplace_back(object);
        return object;
    }
    // A UI object under `parent`: its rect transform, as the canvases have it.
    OrvixEngine::GameObject* Child(const char* name, OrvixEngine::GameObject* parent,
                                   bool active = true);
    // A UI child with an image and a button on it.
    OrvixEngine::UI::Button* NewButton(const char* name, OrvixEngine::GameObject* parent);

private:
    std::vector<ScriptStrongHandle> m_Roots;
};

// Destroys the scene's objects as loading another scene does (persistent
// objects stay).
void UnloadScene();
} // namespace KelvandorTests
