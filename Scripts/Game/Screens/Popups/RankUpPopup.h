// Popup 4: the player's rank (the player record's tier), its badge alone and
// spinning and the rank's name in a line of fixed words, with a particle
// burst 0.3 s after the show. Shown and hidden through the dispatcher (its
// row is registered at start-up); one scene instance. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Screens/PanelBase.h"

namespace OrvixEngine
{
struct ParticleSystem;
struct Transform;
namespace UI
{
struct Text;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct RankUpPopup : ScreenBase
{
    static inline RankUpPopup* instance;

    OrvixEngine::UI::Text* rankLabel;
    // One badge per tier, in tier order.
    ScriptArray<OrvixEngine::Transform*>* rankBadges;
    OrvixEngine::ParticleSystem* burstParticles;

    void Awake();
    // Base Hide with (false, 2.0) whatever is asked, then the burst stops.
    void Hide_Impl(bool flag, float speed);

    // What the dispatcher calls: show, the burst armed, the content, sound 7.
    void ShowPopup();
    // The tier's badge and line; a tier without a badge shows none (one
    // warning) and still gets its line.
    void ShowRank();
    void StartParticles();

    // The dispatcher's row of type 4, registered at start-up; tests that
    // replaced the row put it back with this.
    static void RegisterPopupRow();
};
} // namespace Kelvandor
