// OrvixEngine.MonoBehaviour: the base of every script component class. A
// class deriving from it is a behaviour script (script kind 0). Bare for now:
// its members come with the behaviour API.
#pragma once

#include "Scripts/OrvixEngine/Component.h"

namespace OrvixEngine
{
struct MonoBehaviour : Behaviour
{
};
} // namespace OrvixEngine
