// Window events become the application's life-cycle callbacks. SDL's dummy
// video driver gives an event queue without a display.
#include "Platform/UIKit/Application.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Shared by all callbacks in the order they run. It persists between phases, so the test clears it
// before each new expectation.
std::vector<std::string> s_Calls;

void PushWindowEvent(std::uint8_t windowEvent)
{
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = windowEvent;
    SDL_PushEvent(&event);
}

ApplicationDelegate RecordingDelegate()
{
    ApplicationDelegate delegate;
    delegate.didBecomeActive = [] { s_Calls.push_back("active"); };
    delegate.willResignActive = [] { s_Calls.push_back("resign"); };
    delegate.didEnterBackground = [] { s_Calls.push_back("background"); };
    delegate.willEnterForeground = [] { s_Calls.push_back("foreground"); };
    delegate.willTerminate = [] { s_Calls.push_back("terminate"); };
    return delegate;
}

// The steps build on one event queue, so their order matters.
TEST(Application, WindowEventsMapToTheLifeCycleAndQuitEndsIt)
{
    // SDL reads the variable when video starts, so it has to be set first.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    const ApplicationDelegate delegate = RecordingDelegate();
    SDL_PumpEvents();
    // Starting video may queue events of its own, which would mix with the expected calls.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    s_Calls.clear();

    // Headless: nothing is delivered.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    SetApplicationHeadless(true);
    EXPECT_TRUE(PumpApplicationEvents(delegate));
    EXPECT_TRUE(s_Calls.empty());
    SetApplicationHeadless(false);

    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    EXPECT_TRUE(PumpApplicationEvents(delegate));
    // The first "resign" belongs to the focus loss pushed while headless: that pump left it in the
    // queue. Minimizing gives two calls, "resign" then "background", and restoring gives
    // "foreground" then "active".
    const std::vector<std::string> expected = {"resign",     "active",     "resign",
                                               "background", "foreground", "active"};
    EXPECT_EQ(expected, s_Calls);

    s_Calls.clear();
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // Queued behind the quit, so it must not bring an "active" after "terminate".
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_FALSE(PumpApplicationEvents(delegate));
    EXPECT_EQ(std::vector<std::string>{"terminate"}, s_Calls) << "nothing after the quit";
    // The end is lasting: a further pump still answers false and does not terminate twice.
    EXPECT_FALSE(PumpApplicationEvents(delegate));
    EXPECT_EQ(1u, s_Calls.size());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
} // namespace
