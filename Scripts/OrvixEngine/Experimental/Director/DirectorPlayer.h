// OrvixEngine.Experimental.Director.DirectorPlayer: a behaviour that plays a
// playable graph (the animation module's). Main thread.
#pragma once

#include "Scripts/OrvixEngine/Component.h"

namespace OrvixEngine::Experimental::Director
{
struct DirectorPlayer : Behaviour
{
    // Sets the time of the player's play state (seconds).
    void SetTime(double time);
};
} // namespace OrvixEngine::Experimental::Director
