// OrvixEngine.RectOffset: a handle on the native offset record (four int
// edges around a rectangle), used by layout padding and, later, by the GUI
// styles. The record's address is the first field; a standalone offset makes
// its own record (binding Init) and finalisation frees it (binding Cleanup,
// on the finaliser thread). Every accessor goes through a binding, which
// raises NullReferenceException "GetRef" when the record is gone. Script
// fields of this type serialize the native record. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Rect.h"

#include <cstdint>

namespace System
{
struct String;
}

namespace OrvixEngine
{
struct RectOffset : System::Object
{
    void* m_Ptr;
    // The style whose record this handle points into; null for a standalone
    // offset, which owns its record. A plain object reference: the style
    // class sits above this library.
    System::Object* m_SourceStyle;

    // All four edges 0.
    void Ctor();
    void Ctor(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom);
    // An offset inside the owner style's record; holding it keeps the owner
    // alive, and only the owner frees the record.
    void Ctor(System::Object* sourceStyle, void* source);
    void Finalize_Impl();

    std::int32_t get_left();
    void set_left(std::int32_t value);
    std::int32_t get_right();
    void set_right(std::int32_t value);
    std::int32_t get_top();
    void set_top(std::int32_t value);
    std::int32_t get_bottom();
    void set_bottom(std::int32_t value);
    // left + right; top + bottom.
    std::int32_t get_horizontal();
    std::int32_t get_vertical();
    // The rectangle grown by the edges; shrunk by them.
    Rect Add(Rect rect);
    Rect Remove(Rect rect);
    static Rect INTERNAL_CALL_Add(RectOffset* self, Rect& rect);
    static Rect INTERNAL_CALL_Remove(RectOffset* self, Rect& rect);

    // "RectOffset (l:<left> r:<right> t:<top> b:<bottom>)".
    System::String* ToString_Impl();
};
} // namespace OrvixEngine
