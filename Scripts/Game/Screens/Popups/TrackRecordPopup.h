// Popup 8: the current track's record for the current mode, its title
// upper-cased with a fixed label, an emblem that bounces in scale and a
// particle burst 0.3 s after the show. Shown and hidden through the
// dispatcher (its row is registered at start-up); one scene instance.
// Main thread only.
#pragma once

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
struct TrackRecordPopup : ScreenBase
{
    static constexpr float kEmblemScale = 190.0f;
    static constexpr float kBounceSeconds = 0.3f;

    static inline TrackRecordPopup* instance;

    OrvixEngine::UI::Text* recordLabel;
    OrvixEngine::Transform* emblem;
    OrvixEngine::ParticleSystem* burstParticles;

    void Awake();
    // Base Hide with (false, 2.0) whatever is asked, then the burst stops.
    void Hide_Impl(bool flag, float speed);

    // What the dispatcher calls: show, the burst armed, the content, sound 7.
    void ShowPopup();
    // The record's line and the emblem's bounce (its earlier tweens ended
    // first, so a second show bounces from where the first left it).
    void ShowRecord();
    void StartParticles();

    // The dispatcher's row of type 8, registered at start-up; tests that
    // replaced the row put it back with this.
    static void RegisterPopupRow();
};
} // namespace Kelvandor
