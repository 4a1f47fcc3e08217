// The opening logos: after the delay its caller picks, the intro group shows,
// the first logo fades in 4.2 s into the logo routine and the second one 2 s
// later; 2 s after that the group fades out and 1.5 s later the game flow
// goes to state 5. Only logos 0 and 1 are shown; further ones stay hidden.
// Started through StartIntro; the panel never restarts itself. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct CanvasGroup;
}

namespace Kelvandor
{
struct IntroPanel;

// Waits the delay, resets the group and the logos, shows the group and
// starts the first logo routine.
struct IntroPrepareRoutine : ScriptIterator
{
    IntroPanel* panel;
    float delay;

    bool MoveNext_Impl();
};

// One logo: its fade-in, the hold, then the next logo or the fade-out.
struct IntroLogoRoutine : ScriptIterator
{
    IntroPanel* panel;
    float hold;

    bool MoveNext_Impl();
};

// 1.5 s after the fade-out, state 5.
struct IntroLeaveRoutine : ScriptIterator
{
    IntroPanel* panel;

    bool MoveNext_Impl();
};

struct IntroPanel : PanelBase
{
    static constexpr float kFirstLogoWait = 4.0f;
    static constexpr float kLogoFadeDelay = 0.2f;
    static constexpr float kLogoFadeSeconds = 0.8f;
    static constexpr float kGroupFadeSeconds = 1.5f;
    static constexpr float kLeaveSeconds = 1.5f;
    static constexpr std::int32_t kFadeEase = 7;
    static constexpr std::int32_t kLeaveState = 5;
    // The index after which a logo routine stops at once.
    static constexpr std::int32_t kLastLogoIndex = 7;

    // Not the panel's own object: hiding it must not stop the leave routine.
    OrvixEngine::CanvasGroup* introGroup;
    ScriptArray<OrvixEngine::UI::Graphic*>* logos;
    // The logo shown last; -1 before the first and after the fade-out.
    std::int32_t logoIndex;
    // Seconds from a logo routine's fade-in start to its next step.
    float holdTime;

    void Ctor();
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl() {}
    void RemoveListeners_Impl() {}

    void StartIntro(float delay);
    System::Collections::IEnumerator* PrepareRoutine(float delay);
    System::Collections::IEnumerator* LogoRoutine(float hold);
    System::Collections::IEnumerator* LeaveRoutine();
    void FadeOut();
    // The fade-out's completion: the group off, the leave routine.
    void Finish();
    // The logo fade's completion: nothing follows it.
    void OnLogoShown() {}
};
} // namespace Kelvandor
