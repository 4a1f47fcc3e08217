/*
 * Turns system touch events into one state per finger and engine frame. The callbacks all lead to
 * ProcessTouchEvent, which finds or takes a slot for each changed touch and adds the event to it;
 * ProcessTouchesForFrame then settles the phases, copies the occupied slots to the published
 * array, advances the frame number and frees the ended slots. The query functions read only the
 * published copy, so scripts see the same touches until the next frame pass. ResetTouches has to
 * run before the first event, because it alone gives the slots their distinct finger ids.
 */
#include "Classes/Input/TouchInput.h"

#include "Classes/Input/SensorInput.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Services/Input/PlatformInput.h"
#include "Runtime/Services/Settings/ScreenManager.h"

#include <algorithm>
#include <atomic>
#include <set>

namespace
{
// A slot: the public record plus what the fold needs. Free when the system
// touch is null.
struct TouchSlot
{
    Touch touch;
    ShellTouchRef systemTouch;
    // Touch frame in which the slot last took an event or was settled by the frame pass; an older
    // value means nothing has happened to it in this frame.
    std::uint32_t lastFrame = 0;
    float timestamp = 0.0f;
    // An end held back for the next frame. The 0 for "none" is also the value of kTouchBegan, so
    // test this only with IsEnded.
    std::int32_t pendingPhase = 0;
};

struct TouchTable
{
    TouchSlot slots[kMaxTouchCount];
    // Occupied slots packed without gaps, so an index here is not a finger id.
    TouchSlot published[kMaxTouchCount];
    // One past the highest occupied slot, the bound of the scans; free slots can lie below it.
    int usedCount = 0;
    int publishedCount = 0;
    std::set<const void*> ignoredViews;
    std::set<const void*> mainCoordinateViews;
};

TouchTable& Table()
{
    static TouchTable s_Table;
    return s_Table;
}

// Starts above the 0 that reset slots carry in lastFrame, so a fresh slot counts as untouched in
// this frame.
std::atomic<std::uint32_t> s_TouchFrame{1};
void (*s_PollGameControllers)() = nullptr;
void (*s_ScreenSize)(float& width, float& height) = nullptr;

bool IsEnded(std::int32_t phase)
{
    return phase == kTouchEnded || phase == kTouchCanceled;
}

// An installed size function wins over the screen manager; with neither, the size is 0 by 0 and
// touches land at the origin.
void EngineScreenSize(float& width, float& height)
{
    if (s_ScreenSize != nullptr)
    {
        s_ScreenSize(width, height);
        return;
    }
    const ScreenManager* screen = GetScreenManager();
    width = screen != nullptr ? static_cast<float>(screen->GetWidth()) : 0.0f;
    height = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
}

// Origin at the bottom left, in engine pixels.
Vector2f ConvertTouchLocation(const Vector2f& location, float viewWidth, float viewHeight, float width,
                              float height)
{
    // An empty view would divide by zero. Otherwise the position scales with the view and y is
    // flipped: point (25, 50) in a 100 by 200 view on a 200 by 400 screen gives x = 200 * 0.25 =
    // 50 and y = 400 * (1 - 0.25) = 300.
    if (viewWidth <= 0.0f || viewHeight <= 0.0f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(width * (location.x / viewWidth), height * (1.0f - location.y / viewHeight));
}

// Clears what adds up over a frame, so that later events of the same frame can add to it.
// Position, finger id and the slot's timestamp stay.
void StartFrame(TouchSlot& slot, std::int32_t phase)
{
    Touch& touch = slot.touch;
    touch.deltaPosition = Vector2f(0.0f, 0.0f);
    touch.deltaTime = 0.0f;
    touch.tapCount = 0;
    touch.phase = phase;
    slot.pendingPhase = 0;
    touch.pressure = 1.0f;
    touch.maximumPossiblePressure = 1.0f;
    touch.altitudeAngle = 0.0f;
    touch.azimuthAngle = 0.0f;
}

TouchSlot* FindSlot(TouchTable& table, const ShellTouch* systemTouch, std::uint32_t frame)
{
    for (int i = 0; i < table.usedCount; ++i)
    {
        TouchSlot& slot = table.slots[i];
        if (slot.systemTouch.get() != systemTouch)
            continue;
        // A slot that ended in this frame, or has an end pending, is not matched. If the same
        // system touch comes again it takes another slot, and the finished one is still published
        // with its end.
        if ((!IsEnded(slot.touch.phase) || slot.lastFrame < frame) && !IsEnded(slot.pendingPhase))
            return &slot;
    }
    return nullptr;
}

// Takes the lowest free slot, so finger ids are reused from the bottom up. Null when all 128 are
// occupied.
TouchSlot* TakeFreeSlot(TouchTable& table, const ShellTouchRef& systemTouch)
{
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        TouchSlot& slot = table.slots[i];
        if (slot.systemTouch == nullptr)
        {
            slot.systemTouch = systemTouch;
            table.usedCount = std::max(table.usedCount, i + 1);
            return &slot;
        }
    }
    return nullptr;
}

bool IsAmong(const ShellTouch* systemTouch, const ShellTouchRef* all, std::size_t allCount)
{
    for (std::size_t i = 0; i < allCount; ++i)
    {
        if (all[i].get() == systemTouch)
            return true;
    }
    return false;
}
} // namespace

void PlayerTouchesBegan(const ShellTouchEvent& event)
{
    ProcessTouchEvent(event.changed, event.changedCount, event.all, event.allCount);
}

void PlayerTouchesMoved(const ShellTouchEvent& event)
{
    ProcessTouchEvent(event.changed, event.changedCount, event.all, event.allCount);
}

void PlayerTouchesEnded(const ShellTouchEvent& event)
{
    ProcessTouchEvent(event.changed, event.changedCount, event.all, event.allCount);
}

void PlayerTouchesCancelled(const ShellTouchEvent& event)
{
    ProcessTouchEvent(event.changed, event.changedCount, event.all, event.allCount);
}

void ProcessTouchEvent(const ShellTouchRef* changed, std::size_t changedCount, const ShellTouchRef* all,
                       std::size_t allCount)
{
    TouchTable& table = Table();
    const std::uint32_t frame = s_TouchFrame.load(std::memory_order_acquire);
    float screenWidth = 0.0f;
    float screenHeight = 0.0f;
    EngineScreenSize(screenWidth, screenHeight);
    for (std::size_t c = 0; c < changedCount; ++c)
    {
        const ShellTouchRef& systemTouch = changed[c];
        // Touches in ignored views are dropped before a slot is looked up, so they never use one
        // up.
        if (systemTouch == nullptr || table.ignoredViews.count(systemTouch->view) != 0)
            continue;
        const ShellTouch& t = *systemTouch;
        TouchSlot* slot = FindSlot(table, &t, frame);
        if (slot == nullptr)
        {
            slot = TakeFreeSlot(table, systemTouch);
            if (slot == nullptr)
            {
                ReportLogMessage("Out of free touches!", 0, __FILE__, __LINE__, kLogModeError, 0);
                continue;
            }
        }
        Touch& touch = slot->touch;
        if (t.phase == kTouchBegan)
        {
            // Set before the time is added up below, so a touch that begins has a delta time of 0.
            slot->timestamp = static_cast<float>(t.timestamp);
            StartFrame(*slot, kTouchBegan);
        }
        else if (slot->lastFrame < frame)
            StartFrame(*slot, t.phase);
        else if (t.phase == kTouchMoved)
        {
            // A touch that began in this frame stays "began" although it has moved; the movement
            // still shows in its delta position.
            if (touch.phase == kTouchStationary)
                touch.phase = kTouchMoved;
        }
        else if (IsEnded(t.phase))
        {
            // A tap that goes down and up within one frame must not lose its beginning. With both
            // events in frame 10, frame 10 publishes "began", and the frame pass of frame 11 turns
            // the pending phase into "ended".
            if (touch.phase == kTouchBegan)
                slot->pendingPhase = t.phase;
            else
                touch.phase = t.phase;
        }

        // Location, previous location and view size have to come from the same view, or the
        // scaling would mix two coordinate systems.
        const bool mainCoordinates = table.mainCoordinateViews.count(t.view) != 0;
        const Vector2f location = mainCoordinates ? t.mainLocation : t.location;
        const Vector2f previous = mainCoordinates ? t.previousMainLocation : t.previousLocation;
        const float viewWidth = mainCoordinates ? t.mainWidth : t.viewWidth;
        const float viewHeight = mainCoordinates ? t.mainHeight : t.viewHeight;
        touch.position = ConvertTouchLocation(location, viewWidth, viewHeight, screenWidth, screenHeight);
        touch.rawPosition = location;
        // Adds up over the events of a frame: moves of 3 and 4 pixels give 7. Both ends are
        // converted first, so the delta is in engine pixels with y upwards, while rawPosition
        // stays in points.
        touch.deltaPosition = touch.deltaPosition + (touch.position - ConvertTouchLocation(previous, viewWidth,
                                                                                           viewHeight, screenWidth,
                                                                                           screenHeight));
        // The system here is newer than 9.0: radius and type are reported.
        touch.radius = t.majorRadius;
        touch.radiusVariance = t.majorRadiusTolerance;
        touch.type = t.type;
        touch.tapCount = t.tapCount;
        const float timestamp = static_cast<float>(t.timestamp);
        // A timestamp that runs backwards adds nothing instead of making the time negative.
        touch.deltaTime += std::max(0.0f, timestamp - slot->timestamp);
        slot->timestamp = timestamp;
        slot->lastFrame = frame;
        // No force touch on this platform: pressure stays at 1.
        touch.deltaTime = std::max(0.0f, touch.deltaTime);
        slot->timestamp = std::max(0.0f, slot->timestamp);
    }

    // A live slot whose system touch is absent from the event's full list would otherwise never
    // end. It is canceled here, then published once and freed by the next frame pass.
    for (int i = 0; i < table.usedCount; ++i)
    {
        TouchSlot& slot = table.slots[i];
        if (slot.systemTouch == nullptr || IsEnded(slot.touch.phase) || IsEnded(slot.pendingPhase))
            continue;
        if (!IsAmong(slot.systemTouch.get(), all, allCount))
        {
            slot.touch.phase = kTouchCanceled;
            ReportLogMessage("Stale touch detected!", 0, __FILE__, __LINE__, kLogModeError, 0);
        }
    }
}

void ProcessTouchesForFrame()
{
    TouchTable& table = Table();
    const std::uint32_t frame = s_TouchFrame.load(std::memory_order_acquire);
    for (int i = 0; i < table.usedCount; ++i)
    {
        TouchSlot& slot = table.slots[i];
        // Slots that took an event in this frame already hold their state, so a pending end waits
        // for the next pass.
        if (slot.systemTouch == nullptr || slot.lastFrame == frame || IsEnded(slot.touch.phase))
            continue;
        if (IsEnded(slot.pendingPhase))
        {
            slot.touch.phase = slot.pendingPhase;
            slot.pendingPhase = 0;
            slot.touch.deltaPosition = Vector2f(0.0f, 0.0f);
            slot.lastFrame = frame;
        }
    }
    for (int i = 0; i < table.usedCount; ++i)
    {
        TouchSlot& slot = table.slots[i];
        if (slot.systemTouch == nullptr || slot.lastFrame == frame || IsEnded(slot.touch.phase))
            continue;
        // No event came in this frame, so the finger is resting.
        slot.touch.phase = kTouchStationary;
        slot.touch.deltaPosition = Vector2f(0.0f, 0.0f);
        slot.lastFrame = frame;
    }

    int published = 0;
    for (int i = 0; i < table.usedCount; ++i)
    {
        if (table.slots[i].systemTouch != nullptr)
            table.published[published++] = table.slots[i];
    }
    // Entries left over from a longer previous list would keep their system touches alive.
    for (int i = published; i < table.publishedCount; ++i)
        table.published[i].systemTouch.reset();
    table.publishedCount = published;
    // Advanced only after publishing: events from here on belong to the next frame, and the next
    // accelerometer sample starts a new queue.
    s_TouchFrame.fetch_add(1, std::memory_order_acq_rel);

    for (int i = 0; i < table.usedCount; ++i)
    {
        // Freed after the copy, so an ended touch is published exactly once; the published entry
        // holds its own reference to the system touch.
        TouchSlot& slot = table.slots[i];
        if (slot.systemTouch == nullptr || IsEnded(slot.touch.phase))
            slot.systemTouch.reset();
    }
    while (table.usedCount > 0 && table.slots[table.usedCount - 1].systemTouch == nullptr)
        --table.usedCount;

    Vector2f positions[kMaxTouchCount];
    for (int i = 0; i < table.publishedCount; ++i)
        positions[i] = table.published[i].touch.position;
    // The active count leaves out ended touches, while the positions cover every published one.
    MapTouchesToMouse(GetActiveTouchCount(), positions, table.publishedCount);
    if (s_PollGameControllers != nullptr)
        s_PollGameControllers();
}

void ResetTouches()
{
    TouchTable& table = Table();
    table.usedCount = 0;
    table.publishedCount = 0;
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        TouchSlot& slot = table.slots[i];
        slot.touch.fingerId = i;
        slot.systemTouch.reset();
        slot.lastFrame = 0;
        slot.touch.phase = kTouchCanceled;
        slot.pendingPhase = 0;
        table.published[i].systemTouch.reset();
    }
    ResetTouchMouseMapping();
}

void ResetInputState()
{
    // Back to 1 together with the table reset, which zeroes lastFrame; otherwise slots with higher
    // frame numbers would look already handled.
    s_TouchFrame.store(1, std::memory_order_release);
    ResetTouches();
    ClearAccelerationQueue();
}

void ShutdownTouchInput()
{
    // The device's orientation notifications are not generated here.
    ResetTouches();
    ClearAccelerationQueue();
}

unsigned GetTouchCount()
{
    return static_cast<unsigned>(Table().publishedCount);
}

bool GetTouch(unsigned index, Touch& touch)
{
    const TouchTable& table = Table();
    if (index >= static_cast<unsigned>(table.publishedCount))
        return false;
    touch = table.published[index].touch;
    return true;
}

int GetActiveTouchCount()
{
    const TouchTable& table = Table();
    int count = 0;
    for (int i = 0; i < table.publishedCount; ++i)
    {
        const TouchSlot& slot = table.published[i];
        // Ended and canceled touches remain published for a frame but no longer count as active.
        if (slot.systemTouch != nullptr && !IsEnded(slot.touch.phase))
            ++count;
    }
    return count;
}

void PlayerSetViewTouchProcessing(const void* view, int mode)
{
    // Cleared first, so a view is in at most one of the two sets.
    PlayerResetViewTouchProcessing(view);
    if (mode == 0)
        Table().ignoredViews.insert(view);
    else if (mode == 1)
        Table().mainCoordinateViews.insert(view);
}

void PlayerResetViewTouchProcessing(const void* view)
{
    Table().ignoredViews.erase(view);
    Table().mainCoordinateViews.erase(view);
}

int GetMousePresent()
{
    return 0;
}

std::uint32_t GetTouchFrameNumber()
{
    return s_TouchFrame.load(std::memory_order_acquire);
}

void SetGameControllerPollFunction(void (*poll)())
{
    s_PollGameControllers = poll;
}

void SetTouchScreenSizeFunction(void (*size)(float& width, float& height))
{
    s_ScreenSize = size;
}
