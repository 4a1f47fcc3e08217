/*
 * Drives a player inside the test process with one made-up finger and frames stepped by hand, then
 * lets tests check what happened through logged pointer events and pixels read back. After
 * StartOnUISample, a touch call hands its event to the player's touch entry point, and the next
 * StepFrame makes the player act on it. Probes on the sample's objects stamp what they receive
 * with the same frame counter that StepFrame advances. The counter and the event list last for the
 * whole process and nothing here resets them, so tests count from FrameCount and clear the list
 * themselves.
 */
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include "Classes/Input/TouchInput.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <cstdlib>
#include <memory>

namespace UIPlayerSupport
{
namespace
{
int s_Frame = 0;
// Kept between calls, because a move or a release needs the location that the call before it left
// behind.
std::shared_ptr<ShellTouch> s_Finger;

// The view is the screen, in points with the origin at the top left.
void Feed(float x, float y, std::int32_t phase, void (*entry)(const ShellTouchEvent&))
{
    if (s_Finger == nullptr)
        s_Finger = std::make_shared<ShellTouch>();
    ShellTouch& finger = *s_Finger;
    // The address only stands for a view: it is non-null and the same for every event.
    finger.view = &s_Frame;
    finger.viewWidth = finger.mainWidth = static_cast<float>(kScreenWidth);
    finger.viewHeight = finger.mainHeight = static_cast<float>(kScreenHeight);
    // Must run before location is overwritten. A touch that begins has no past, so both locations
    // are the same; later ones take over the last. Down at (80, 40) gives location (80, 200),
    // since y is flipped to 240 - 40; a move to (80, 60) then has previous (80, 200) and location
    // (80, 180).
    finger.previousLocation =
        phase == kTouchBegan ? Vector2f(x, kScreenHeight - y) : finger.location;
    finger.location = Vector2f(x, kScreenHeight - y);
    finger.previousMainLocation = finger.previousLocation;
    finger.mainLocation = finger.location;
    finger.tapCount = 1;
    finger.phase = phase;
    // Both pairs of pointer and count name the one finger. They point at the static s_Finger,
    // which outlives this call.
    const ShellTouchEvent event{&s_Finger, 1, &s_Finger, 1};
    entry(event);
}
} // namespace

void StartOnUISample()
{
    InProcessPlayer::Start(ORVIX_UI_SAMPLE_BUNDLE, kScreenWidth, kScreenHeight);
}

int FrameCount()
{
    return s_Frame;
}

void StepFrame()
{
    // Counted before the frame runs, so events logged during the first step carry 1, the number
    // FrameCount answers afterwards.
    ++s_Frame;
    // As the shell's repaint: a keyboard opened last frame is shown first.
    PlayerShowDeferredKeyboard();
    // Publishes the touches fed since the last step. It has to come before the engine's frame, or
    // that frame would run without them.
    PlayerFrameStep();
    PlayerRunFrame();
}

void TouchDown(float x, float y)
{
    Feed(x, y, kTouchBegan, &PlayerTouchesBegan);
}

void TouchMove(float x, float y)
{
    Feed(x, y, kTouchMoved, &PlayerTouchesMoved);
}

void TouchUp(float x, float y)
{
    Feed(x, y, kTouchEnded, &PlayerTouchesEnded);
}

std::vector<std::string>& ProbeEvents()
{
    static std::vector<std::string> events;
    return events;
}

void PointerProbe::Note(const char* kind)
{
    ProbeEvents().push_back(std::to_string(s_Frame) + " " +
                            ScriptStringToUTF8(get_gameObject()->get_name()) + " " + kind);
}

// Four bytes a pixel, 160 * 240 * 4 = 153600 in all, allocated before the capture writes into
// them. A failed capture leaves m_Valid false.
ScreenPixels::ScreenPixels() : m_Rgba(std::size_t(kScreenWidth) * kScreenHeight * 4)
{
    m_Valid = GetGfxDevice().CaptureScreenshot(0, 0, kScreenWidth, kScreenHeight, m_Rgba.data());
}

Rgba ScreenPixels::At(int x, int y) const
{
    if (!m_Valid || x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight)
        return Rgba{-1, -1, -1, -1};
    // Rows follow each other without padding: pixel (10, 2) starts at byte (2 * 160 + 10) * 4 =
    // 1320.
    const std::uint8_t* p = &m_Rgba[(std::size_t(y) * kScreenWidth + x) * 4];
    return Rgba{p[0], p[1], p[2], p[3]};
}

// The floats scaled to bytes: 0.15 * 255 = 38.25 reads back as 38, and 0.2 * 255 as 51.
Rgba SampleBackground()
{
    // The sample camera clears to (0.15, 0.15, 0.2).
    return Rgba{38, 38, 51, 255};
}

// The limit is inclusive and applies to each channel by itself: with the default of 3, a red of 41
// matches 38 and 42 doesn't.
bool Near(Rgba actual, Rgba expected, int tolerance)
{
    return std::abs(actual.r - expected.r) <= tolerance &&
           std::abs(actual.g - expected.g) <= tolerance &&
           std::abs(actual.b - expected.b) <= tolerance;
}

std::string Describe(Rgba colour)
{
    return "(" + std::to_string(colour.r) + ", " + std::to_string(colour.g) + ", " +
           std::to_string(colour.b) + ", " + std::to_string(colour.a) + ")";
}

ORVIX_SCRIPT_CLASS_NAMED(UIPlayerSupport::PointerProbe, "UIPlayerTests.dll", "UIPlayerTests",
                         "PlayerPointerProbe")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<OrvixEngine::UI::IPointerPressedReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerReleasedReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerClickedReceiver>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnPointerPressed, OnPointerReleased, OnPointerClicked);
}
// The lookup goes by the MonoBehaviour component, so an object that has no script gives null even
// when the name is right.
Orvix::GameObject* FindGameObjectNamed(const char* name)
{
    auto* script = InProcessPlayer::FindComponentOn<MonoBehaviour>(name);
    return script != nullptr ? script->GetGameObjectPtr() : nullptr;
}
} // namespace UIPlayerSupport
