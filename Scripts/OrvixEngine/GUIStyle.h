// OrvixEngine.GUIStyle and OrvixEngine.RectOffset: handles on the native
// style and offset records. The record's address is the first field; the
// constructor makes the record (binding Init) and finalisation frees it
// (binding Cleanup, on the finaliser thread). Script fields of these types
// serialize the native record. Their other members come with the
// immediate-mode GUI API.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace OrvixEngine
{
struct RectOffset : System::Object
{
    void* m_Ptr;

    // All four edges 0.
    void Ctor();
    void Finalize_Impl();
};

struct GUIStyle : System::Object
{
    void* m_Ptr;

    // A style with the default values.
    void Ctor();
    void Finalize_Impl();
};
} // namespace OrvixEngine
