// The race scene's scoring and energy behaviour; RaceContext.raceController
// holds it. Its members come with the race controller itself.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor
{
struct RaceController : OrvixEngine::MonoBehaviour
{
};
} // namespace Kelvandor
