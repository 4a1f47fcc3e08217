// The application's life cycle as the phone's system reports it, over SDL2's
// window events: focus gained is "did become active", focus lost "will
// resign active", minimise "will resign active" then "did enter background",
// restore "will enter foreground" then "did become active", and a quit
// request (window closed, SIGINT/SIGTERM) "will terminate".
//
// What works here:
//   [X] the five life-cycle callbacks from a window's events
//   [X] headless mode: no window, no events; the shell activates the
//       application itself at launch and quits when it decides to
//   [ ] memory warnings, notifications and URL opening: the system here
//       sends none, so those callbacks are never made
// Main thread only: events are pumped by the frame loop between frames.
#pragma once

struct ApplicationDelegate
{
    void (*didBecomeActive)() = nullptr;
    void (*willResignActive)() = nullptr;
    void (*didEnterBackground)() = nullptr;
    void (*willEnterForeground)() = nullptr;
    void (*willTerminate)() = nullptr;
};

// Headless mode pumps nothing. Set before the first pump.
void SetApplicationHeadless(bool headless);
bool IsApplicationHeadless();

// Delivers the pending window events to the delegate (null entries are
// skipped). Answers false once a quit request was delivered.
bool PumpApplicationEvents(const ApplicationDelegate& delegate);
