// Shared pieces of the composite-control tests: a wall clock that moves only
// when told, and styles with exact paddings, margins and fixed sizes.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

// Wall-clock time stepped by hand; monotonic time still comes from the clock
// it replaces. Installed for its own lifetime.
class ManualWallClock : public ClockSource
{
public:
    // SetClockSource returns the source it replaces, which the destructor puts back, so
    // overlapping instances must end in reverse order.
    ManualWallClock() : m_Previous(SetClockSource(this)) {}
    ~ManualWallClock() override { SetClockSource(m_Previous); }
    // A copy would not be installed, yet its destructor would reset the clock source a second
    // time.
    ManualWallClock(const ManualWallClock&) = delete;
    ManualWallClock& operator=(const ManualWallClock&) = delete;

    std::uint64_t MonotonicNanoseconds() override
    {
        // With no earlier source the steady clock steps in, so monotonic time keeps running while
        // the wall clock stands still.
        if (m_Previous != nullptr)
            return m_Previous->MonotonicNanoseconds();
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    std::int64_t RealTimeNanoseconds() override { return m_RealNanoseconds; }
    // AdvanceMs(250) adds 250000000 nanoseconds; a negative argument steps the wall clock back.
    void AdvanceMs(std::int64_t ms) { m_RealNanoseconds += ms * 1000000; }

private:
    // Not owned, may be null, and must outlive this object.
    ClockSource* m_Previous;
    // 2026-01-01, far from any calendar edge.
    std::int64_t m_RealNanoseconds = 1767225600ll * 1000000000ll;
};

struct StyleSizes
{
    int paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    int marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    float fixedWidth = 0.0f, fixedHeight = 0.0f;
};

// Writes the sizes straight into the native record behind the new script object; only the name
// goes through a setter.
inline OrvixEngine::GUIStyle* MakeStyle(const StyleSizes& sizes, const char* name = "")
{
    auto* style = ScriptNew<OrvixEngine::GUIStyle>();
    // The leading :: picks the native record type, not the script class of the same name.
    auto& record = *static_cast<::GUIStyle*>(style->m_Ptr);
    record.m_Padding.m_Left = sizes.paddingLeft;
    record.m_Padding.m_Right = sizes.paddingRight;
    record.m_Padding.m_Top = sizes.paddingTop;
    record.m_Padding.m_Bottom = sizes.paddingBottom;
    record.m_Margin.m_Left = sizes.marginLeft;
    record.m_Margin.m_Right = sizes.marginRight;
    record.m_Margin.m_Top = sizes.marginTop;
    record.m_Margin.m_Bottom = sizes.marginBottom;
    record.m_FixedWidth = sizes.fixedWidth;
    record.m_FixedHeight = sizes.fixedHeight;
    style->set_name(ScriptStringNew(name));
    return style;
}

// Compares exactly, so it suits rects whose values floats hold without rounding; a failure names
// the field and the test goes on.
inline void ExpectRect(const OrvixEngine::Rect& expected, const OrvixEngine::Rect& actual)
{
    EXPECT_EQ(expected.x, actual.x);
    EXPECT_EQ(expected.y, actual.y);
    EXPECT_EQ(expected.width, actual.width);
    EXPECT_EQ(expected.height, actual.height);
}
