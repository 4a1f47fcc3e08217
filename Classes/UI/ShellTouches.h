// The platform's pointers (SDL fingers, the left mouse button) turned into
// the system touches the main view forwards: one touch object per finger
// from down to up, updated in place, with its phase, location and previous
// location in the view, timestamp and tap count. Main thread only.
#pragma once

#include "Classes/Input/TouchInput.h"

#include <vector>

class OrvixView;
struct PointerEvent;

class ShellTouchTracker
{
public:
    // A pointer event in window points over the main view.
    void HandlePointer(const PointerEvent& event, OrvixView& view);
    int ActiveCount() const { return static_cast<int>(m_Active.size()); }
    // Cancels every finger still down (the window lost focus).
    void CancelAll(OrvixView& view);

private:
    struct Active
    {
        long long pointer;
        ShellTouchRef touch;
    };
    void Deliver(OrvixView& view, const ShellTouchRef& changed, int phase);

    std::vector<Active> m_Active;
    std::vector<ShellTouchRef> m_All;
};
