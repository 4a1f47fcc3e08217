// Typed text followed by a Return press and release, pushed through SDL's
// event queue (dummy video driver) and pumped into the shell's keyboard
// model, as a user typing on the on-screen keyboard would.
#pragma once

#include "Classes/UI/Keyboard.h"
#include "Platform/UIKit/Application.h"

#include <SDL2/SDL.h>

#include <cstdio>

// False when an event could not be queued or the pump asked to quit.
inline bool TypeTextAndReturnThroughEventPump(const char* utf8)
{
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof(text.text.text), "%s", utf8);
    if (SDL_PushEvent(&text) != 1)
        return false;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    if (SDL_PushEvent(&key) != 1)
        return false;
    key.type = SDL_KEYUP;
    if (SDL_PushEvent(&key) != 1)
        return false;
    ApplicationDelegate delegate;
    delegate.textInput = [](const char* typed) { KeyboardDelegate::Instance().typeText(typed); };
    delegate.keyChanged = [](int code, bool down, int)
    { KeyboardDelegate::Instance().handleKey(code, down); };
    return PumpApplicationEvents(delegate);
}
