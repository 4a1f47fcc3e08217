// OrvixEngine.ScriptableObject: the base of script classes whose instances are
// assets rather than components (script kind 1). Bare for now: its members
// come with the scriptable-object API.
#pragma once

#include "Scripts/OrvixEngine/Object.h"

namespace OrvixEngine
{
struct ScriptableObject : Object
{
};
} // namespace OrvixEngine
