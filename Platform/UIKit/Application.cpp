#include "Platform/UIKit/Application.h"

#include <SDL2/SDL.h>

namespace
{
bool s_Headless = false;
bool s_QuitDelivered = false;

void Call(void (*callback)())
{
    if (callback != nullptr)
        callback();
}
} // namespace

void SetApplicationHeadless(bool headless)
{
    s_Headless = headless;
}

bool IsApplicationHeadless()
{
    return s_Headless;
}

bool PumpApplicationEvents(const ApplicationDelegate& delegate)
{
    // Without a window SDL's video (and with it the event queue) was never
    // started: there is nothing to pump.
    if (s_Headless || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return !s_QuitDelivered;
    SDL_Event event;
    while (!s_QuitDelivered && SDL_PollEvent(&event) != 0)
    {
        if (event.type == SDL_QUIT)
        {
            s_QuitDelivered = true;
            Call(delegate.willTerminate);
            continue;
        }
        if (event.type != SDL_WINDOWEVENT)
            continue;
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Call(delegate.didBecomeActive);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Call(delegate.willResignActive);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            Call(delegate.willResignActive);
            Call(delegate.didEnterBackground);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            Call(delegate.willEnterForeground);
            Call(delegate.didBecomeActive);
            break;
        default:
            break;
        }
    }
    return !s_QuitDelivered;
}
