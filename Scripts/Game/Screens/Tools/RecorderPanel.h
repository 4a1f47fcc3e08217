// The beat recorder's on-screen companion in the recording race: the music's
// play position and length, the time of the last recorded beat with a pulse
// of its icon, two buttons that switch to states 10 and 14 and one that asks
// the recorder for a tap. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct AudioSource;
struct Component;
namespace UI
{
struct Text;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct RecorderPanel;

struct RecorderUi : System::Object
{
    OrvixEngine::Component* markIcon;
    OrvixEngine::UI::Text* markedTimeText;
    OrvixEngine::UI::Text* playTimeText;
    OrvixEngine::UI::Button* pageTenButton;
    OrvixEngine::UI::Button* pageFourteenButton;
    OrvixEngine::UI::Button* commandButton;
};

// Refreshes the play time once a frame while the panel is open.
struct RecorderPlayTimeRoutine : ScriptIterator
{
    RecorderPanel* panel;

    bool MoveNext_Impl();
};

struct RecorderPanel : PanelBase
{
    static constexpr std::int32_t kPageTen = 10;
    static constexpr std::int32_t kPageFourteen = 14;
    static constexpr float kPulseSeconds = 0.1f;
    static constexpr float kPulseScale = 2.0f;

    OrvixEngine::GameObject* panelRoot;
    RecorderUi* recorderUi;
    OrvixEngine::AudioSource* musicSource;

    void Init_Impl() {}
    void OnEnable_Impl();
    void OnDisable_Impl();
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();

    void OnBeatMarked(float time);
    void PulseMarkIcon();
    System::Collections::IEnumerator* PlayTimeRoutine();
    // "<prefix><minutes>:<seconds>" of a time in seconds.
    static System::String* TimeText(const char* prefix, float seconds);

    // The buttons' actions, which need no panel state.
    static void ShowPageTen();
    static void ShowPageFourteen();
    static void SendRecorderCommand();
};
} // namespace Kelvandor
