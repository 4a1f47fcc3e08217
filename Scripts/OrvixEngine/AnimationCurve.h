// OrvixEngine.AnimationCurve and OrvixEngine.Gradient: handles on a native
// engine curve and gradient. The native value's address is the first field;
// the constructor makes the value (binding Init) and finalisation frees it
// (binding Cleanup, on the finaliser thread). Script fields of these types
// serialize the native value. Their other members come with the animation
// and gradient APIs.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace OrvixEngine
{
struct AnimationCurve : System::Object
{
    void* m_Ptr;

    // A curve without keys.
    void Ctor();
    void Finalize_Impl();
};

struct Gradient : System::Object
{
    void* m_Ptr;

    // Two white opaque keys for colour and alpha, at the ends.
    void Ctor();
    void Finalize_Impl();
};
} // namespace OrvixEngine
