/*
 * Turns pointer events into touch objects and hands them to the view. HandlePointer finds or
 * creates the touch for a pointer and updates it, and Deliver completes its view data and calls
 * the handler for the phase. CancelAll sends the touches still in m_Active down the same path as
 * cancelled. A touch stays in m_Active until its last event has been delivered, so that event
 * still lists it among all touches.
 */
#include "Classes/UI/ShellTouches.h"

#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrvixView.h"
#include "Platform/UIKit/Application.h"

#include <memory>

void ShellTouchTracker::HandlePointer(const PointerEvent& event, OrvixView& view)
{
    // A scale of zero or less counts as 1, which keeps the division defined. At scale 2, an event
    // x of 640 becomes 320.
    const double scale = view.contentScaleFactor() > 0.0 ? view.contentScaleFactor() : 1.0;
    const Vector2f location(static_cast<float>(event.x / scale), static_cast<float>(event.y / scale));
    Active* active = nullptr;
    for (Active& candidate : m_Active)
    {
        if (candidate.pointer == event.pointer)
            active = &candidate;
    }
    if (event.kind == PointerEvent::kDown)
    {
        if (active != nullptr)
            return; // A second down without an up: SDL does not send one.
        auto touch = std::make_shared<ShellTouch>();
        // The hit test runs only on the down, so a finger that starts on the keyboard bar keeps
        // the bar as its view wherever it moves.
        const void* bar = KeyboardBarAt(location.x, location.y);
        touch->view = bar != nullptr ? bar : &view;
        touch->location = touch->previousLocation = location;
        touch->timestamp = event.timestamp;
        touch->tapCount = 1;
        m_Active.push_back(Active{event.pointer, touch});
        Deliver(view, touch, kTouchBegan);
        return;
    }
    // A move, up or cancel for a pointer with no recorded down is dropped.
    if (active == nullptr)
        return;
    ShellTouchRef touch = active->touch;
    touch->previousLocation = touch->location;
    touch->location = location;
    touch->timestamp = event.timestamp;
    if (event.kind == PointerEvent::kMove)
    {
        Deliver(view, touch, kTouchMoved);
        return;
    }
    // Delivered before the erase, so allCount still includes the finger that is leaving. The local
    // touch reference also keeps the object alive past the erase.
    Deliver(view, touch, event.kind == PointerEvent::kUp ? kTouchEnded : kTouchCanceled);
    for (auto it = m_Active.begin(); it != m_Active.end(); ++it)
    {
        if (it->pointer == event.pointer)
        {
            m_Active.erase(it);
            break;
        }
    }
}

void ShellTouchTracker::CancelAll(OrvixView& view)
{
    while (!m_Active.empty())
    {
        // Setting previousLocation to location makes the cancel carry no movement. With three
        // fingers down, the three events report 3, 2 and then 1 touches.
        ShellTouchRef touch = m_Active.front().touch;
        touch->previousLocation = touch->location;
        Deliver(view, touch, kTouchCanceled);
        m_Active.erase(m_Active.begin());
    }
}

void ShellTouchTracker::Deliver(OrvixView& view, const ShellTouchRef& changed, int phase)
{
    const ViewSize bounds = view.bounds();
    // Only the changed touch is refreshed. The others in the list keep the phase of their own last
    // delivery, so a resting finger can still read kTouchBegan.
    ShellTouch& touch = *changed;
    touch.phase = phase;
    touch.viewWidth = static_cast<float>(bounds.width);
    touch.viewHeight = static_cast<float>(bounds.height);
    // The main view is the touch's own view here.
    touch.mainLocation = touch.location;
    touch.previousMainLocation = touch.previousLocation;
    touch.mainWidth = touch.viewWidth;
    touch.mainHeight = touch.viewHeight;
    m_All.clear();
    for (const Active& active : m_Active)
        m_All.push_back(active.touch);
    // The event borrows pointers to changed and to m_All's storage, which the next Deliver
    // rebuilds, so a handler must not keep them.
    ShellTouchEvent event;
    event.changed = &changed;
    event.changedCount = 1;
    event.all = m_All.data();
    event.allCount = m_All.size();
    switch (phase)
    {
    case kTouchBegan:
        view.touchesBegan(event);
        break;
    case kTouchMoved:
        view.touchesMoved(event);
        break;
    case kTouchEnded:
        view.touchesEnded(event);
        break;
    default:
        view.touchesCancelled(event);
        break;
    }
}
