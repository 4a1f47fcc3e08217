// The lane input's class-wide callback lists. Each is a multicast delegate:
// adding appends, removing takes the same callback out, and a list emptied
// by removal is null again ("not set").
#pragma once

#include "Scripts/Game/Foundation/EventMessenger.h"

#include <cstdint>

namespace Kelvandor
{
struct InputController;

struct InputEvents : System::Object
{
    using LaneCallback = EventCallback<std::int32_t>;
    using NoticeCallback = EventCallback<>;

    // The lane input, set when it wakes.
    static inline InputController* instance;
    // The new lane after a move.
    static inline LaneCallback* onLaneLeft;
    static inline LaneCallback* onLaneRight;
    // The current lane.
    static inline LaneCallback* onSwipeUp;
    static inline LaneCallback* onSwipeDown;
    // Every accepted move, before the lane is tested against the edge.
    static inline NoticeCallback* onBeforeLaneLeft;
    static inline NoticeCallback* onBeforeLaneRight;
    // A lane move refused at the edge, with the lane kept.
    static inline LaneCallback* onEdge;

    static void Add(LaneCallback*& list, LaneCallback* callback);
    static void Remove(LaneCallback*& list, LaneCallback* callback);
    static void Add(NoticeCallback*& list, NoticeCallback* callback);
    static void Remove(NoticeCallback*& list, NoticeCallback* callback);
};
} // namespace Kelvandor
