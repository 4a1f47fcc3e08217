// The engine's touch input: a fixed table of 128 slots, each following one
// system touch; the system's per-event updates fold into one state per
// touch per engine frame, and once per frame a copy of the table is
// published to scripts. Engine coordinates have their origin at the bottom
// left of the screen. Main thread only, except the touch frame number,
// which the accelerometer thread reads (atomic).
#pragma once

#include "Runtime/Base/Math/Vector2f.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Touch phases (the system's): 0 began, 1 moved, 2 stationary, 3 ended,
// 4 canceled.
enum TouchPhase : std::int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

// A system touch: one finger from down to up, updated in place by the
// platform with each event. Locations are in points.
struct ShellTouch
{
    // The view the touch is in, and that view's bounds size.
    const void* view = nullptr;
    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    Vector2f location{0.0f, 0.0f};
    Vector2f previousLocation{0.0f, 0.0f};
    // The same two in the main view, and the main view's bounds size.
    Vector2f mainLocation{0.0f, 0.0f};
    Vector2f previousMainLocation{0.0f, 0.0f};
    float mainWidth = 0.0f;
    float mainHeight = 0.0f;
    double timestamp = 0.0;
    std::int32_t phase = kTouchBegan;
    std::int32_t tapCount = 0;
    // 0 direct, 1 indirect, 2 stylus.
    std::int32_t type = 0;
    float majorRadius = 0.0f;
    float majorRadiusTolerance = 0.0f;
    float force = 0.0f;
    float maximumPossibleForce = 0.0f;
};
typedef std::shared_ptr<ShellTouch> ShellTouchRef;

// One system touch callback: the touches that changed, and every touch the
// event holds.
struct ShellTouchEvent
{
    const ShellTouchRef* changed = nullptr;
    std::size_t changedCount = 0;
    const ShellTouchRef* all = nullptr;
    std::size_t allCount = 0;
};

// The public touch record: seventeen 32-bit words, as scripts read them.
struct Touch
{
    std::int32_t fingerId = 0;
    Vector2f position{0.0f, 0.0f};
    Vector2f rawPosition{0.0f, 0.0f};
    Vector2f deltaPosition{0.0f, 0.0f};
    float deltaTime = 0.0f;
    std::int32_t tapCount = 0;
    std::int32_t phase = kTouchCanceled;
    std::int32_t type = 0;
    float pressure = 1.0f;
    float maximumPossiblePressure = 1.0f;
    float radius = 0.0f;
    float radiusVariance = 0.0f;
    float altitudeAngle = 0.0f;
    float azimuthAngle = 0.0f;
};
static_assert(sizeof(Touch) == 17 * 4, "scripts read the touch as seventeen words");

constexpr int kMaxTouchCount = 128;

// The four system callbacks: all fold the event the same way.
void PlayerTouchesBegan(const ShellTouchEvent& event);
void PlayerTouchesMoved(const ShellTouchEvent& event);
void PlayerTouchesEnded(const ShellTouchEvent& event);
void PlayerTouchesCancelled(const ShellTouchEvent& event);
void ProcessTouchEvent(const ShellTouchRef* changed, std::size_t changedCount, const ShellTouchRef* all,
                       std::size_t allCount);
// End of frame: pending ends, stationary touches, publishing, freeing, then
// mouse emulation and the game-controller poll.
void ProcessTouchesForFrame();
void ResetTouches();
// Touch frame 1, the table reset, the acceleration queue cleared.
void ResetInputState();
void ShutdownTouchInput();

unsigned GetTouchCount();
bool GetTouch(unsigned index, Touch& touch);
int GetActiveTouchCount();
// 0 ignored (never reaches the table), 1 positioned in the main view; other
// modes leave the view in neither set.
void PlayerSetViewTouchProcessing(const void* view, int mode);
void PlayerResetViewTouchProcessing(const void* view);
// This platform reports no mouse.
int GetMousePresent();

// The current touch frame number (any thread).
std::uint32_t GetTouchFrameNumber();

// The controller poll the frame pass ends with (installed by the shell).
void SetGameControllerPollFunction(void (*poll)());
// The screen size touches convert to (engine pixels); by default the screen
// manager's.
void SetTouchScreenSizeFunction(void (*size)(float& width, float& height));
