// The race's last screen after the final song: its routine waits the delay
// the game flow picks, shows the screen, and 1.5 s later asks for the race's
// completed end. What it shows beyond that is the screen's own content.
// The routine runs on whichever behaviour starts it (the game flow), so a
// state switch does not stop it. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Screens/PanelBase.h"

namespace System::Collections
{
struct IEnumerator;
}

namespace Kelvandor
{
struct FinaleScreen;

struct FinaleRoutine : ScriptIterator
{
    FinaleScreen* screen;
    float delay;

    bool MoveNext_Impl();
};

struct FinaleScreen : ScreenBase
{
    // The seconds between showing the screen and asking for the end state.
    static constexpr float kEndDelaySeconds = 1.5f;
    // The game state id of the completed race.
    static constexpr std::int32_t kEndStateId = 5;

    // The caller starts it on itself.
    System::Collections::IEnumerator* CreateFinaleRoutine(float delay);
};
} // namespace Kelvandor
