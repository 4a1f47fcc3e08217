// OrvixEngine.GUIStyle: a handle on the native style record. The record's
// address is the first field; the constructor makes the record (binding
// Init) and finalisation frees it (binding Cleanup, on the finaliser
// thread). Script fields of this type serialize the native record. Its
// other members come with the immediate-mode GUI API.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/RectOffset.h"

namespace OrvixEngine
{
struct GUIStyle : System::Object
{
    void* m_Ptr;

    // A style with the default values.
    void Ctor();
    void Finalize_Impl();
};
} // namespace OrvixEngine
