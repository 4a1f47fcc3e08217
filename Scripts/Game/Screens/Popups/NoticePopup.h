// Popup 9: a fixed message of three lines with an extra object shown beside
// it and a particle burst 0.3 s after the show; every hide turns the extra
// object off again. Shown and hidden through the dispatcher (its row, with
// its own hide, is registered at start-up); one scene instance. Main thread
// only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

namespace OrvixEngine
{
struct GameObject;
struct ParticleSystem;
namespace UI
{
struct Text;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct NoticePopup : ScreenBase
{
    static inline NoticePopup* instance;

    OrvixEngine::ParticleSystem* burstParticles;
    OrvixEngine::UI::Text* noticeLabel;
    OrvixEngine::GameObject* extraObject;

    void Awake();
    // Base Hide with (false, 2.0) whatever is asked, the burst stopped and
    // the extra object off.
    void Hide_Impl(bool flag, float speed);

    // What the dispatcher calls: show, the burst armed, the extra object on,
    // the three lines, sound 7.
    void ShowPopup();
    void ShowNotice();
    void StartParticles();

    // The dispatcher's row of type 9, registered at start-up; tests that
    // replaced the row put it back with this.
    static void RegisterPopupRow();
};
} // namespace Kelvandor
