// Whether a call raised a given managed exception, for the game's unit
// tables that check a script error. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptException.h"

namespace KelvandorTests
{
template <class E, class F> bool RaisesScript(F call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        return ScriptCatch<E>(wrapper) != nullptr;
    }
    return false;
}
} // namespace KelvandorTests
