// The test of a possibly destroyed engine object, in its two forms: the
// object or null, and a plain answer. One copy for the whole game library:
// sources compiled together in one batch must not meet a second.
#pragma once

#include "Scripts/OrvixEngine/Object.h"

namespace Kelvandor
{
template <class T> T* Live(T* object)
{
    return OrvixEngine::Object::op_Implicit(object) ? object : nullptr;
}

inline bool Alive(OrvixEngine::Object* object)
{
    return OrvixEngine::Object::op_Implicit(object);
}
} // namespace Kelvandor
