// The pulse of a video offer's button: the first canvas group under the
// button (inactive ones included) fades from 1.0 to 0.2 and back without
// end while a video is ready. Shared by the reward popups and the message
// popup. Main thread.
#pragma once

namespace OrvixEngine
{
struct CanvasGroup;
namespace UI
{
struct Button;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct VideoButtonPulse
{
    static constexpr float kLowAlpha = 0.2f;
    static constexpr float kDuration = 0.4f;
    static constexpr float kDelay = 0.4f;

    // Ends the group's tweens, sets alpha 1.0, then tweens it to 0.2 in
    // 0.4 s after 0.4 s, ease 7, endless loops of type 2. A button without
    // a canvas group under it raises NullReferenceException.
    static void Start(OrvixEngine::UI::Button* button);
    // Only ends the group's tweens: the alpha stays where it is.
    static void Stop(OrvixEngine::UI::Button* button);
    // The first canvas group under the button, or null.
    static OrvixEngine::CanvasGroup* GroupOf(OrvixEngine::UI::Button* button);
};
} // namespace Kelvandor
