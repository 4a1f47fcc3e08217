// OrvixEngine.Component and OrvixEngine.Behaviour: the wrappers of engine
// components and of components that can be enabled. Bare for now: the
// scripting manager and the script method cache need the classes to exist;
// their members come with the component API.
#pragma once

#include "Scripts/OrvixEngine/Object.h"

namespace OrvixEngine
{
struct Component : Object
{
};

struct Behaviour : Component
{
};
} // namespace OrvixEngine
