// OrvixEngine.RectOffset: construction, the edge accessors over their
// bindings, and registration.
#include "Scripts/OrvixEngine/RectOffset.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
using OrvixEngine::Rect;
using OrvixEngine::RectOffset;

// Forwards edge reads and writes, and the growing and shrinking of a rectangle, to engine
// functions bound by signature string, so the script object holds no edge values itself.
// Construction either asks the engine for a record through Init or stores a style and a record
// address given by the caller. The style field tells the two cases apart, and finalisation reads
// it to decide whether Cleanup runs. The registration at the end exposes the members to the script
// runtime.
ScriptBinding<void(RectOffset*)> s_RectOffsetInit("OrvixEngine.RectOffset::Init()");
ScriptBinding<void(RectOffset*)> s_RectOffsetCleanup("OrvixEngine.RectOffset::Cleanup()");
ScriptBinding<std::int32_t(RectOffset*)> s_GetLeft("OrvixEngine.RectOffset::get_left()");
ScriptBinding<void(RectOffset*, std::int32_t)>
    s_SetLeft("OrvixEngine.RectOffset::set_left(System.Int32)");
ScriptBinding<std::int32_t(RectOffset*)> s_GetRight("OrvixEngine.RectOffset::get_right()");
ScriptBinding<void(RectOffset*, std::int32_t)>
    s_SetRight("OrvixEngine.RectOffset::set_right(System.Int32)");
ScriptBinding<std::int32_t(RectOffset*)> s_GetTop("OrvixEngine.RectOffset::get_top()");
ScriptBinding<void(RectOffset*, std::int32_t)>
    s_SetTop("OrvixEngine.RectOffset::set_top(System.Int32)");
ScriptBinding<std::int32_t(RectOffset*)> s_GetBottom("OrvixEngine.RectOffset::get_bottom()");
ScriptBinding<void(RectOffset*, std::int32_t)>
    s_SetBottom("OrvixEngine.RectOffset::set_bottom(System.Int32)");
ScriptBinding<std::int32_t(RectOffset*)>
    s_GetHorizontal("OrvixEngine.RectOffset::get_horizontal()");
ScriptBinding<std::int32_t(RectOffset*)> s_GetVertical("OrvixEngine.RectOffset::get_vertical()");
// The rectangle goes in by address, matching the Rect& in the signature, while the result comes
// back by value.
ScriptBinding<Rect(RectOffset*, Rect*)>
    s_Add("OrvixEngine.RectOffset::INTERNAL_CALL_Add(OrvixEngine.RectOffset,OrvixEngine.Rect&)");
ScriptBinding<Rect(RectOffset*, Rect*)> s_Remove(
    "OrvixEngine.RectOffset::INTERNAL_CALL_Remove(OrvixEngine.RectOffset,OrvixEngine.Rect&)");
} // namespace

namespace OrvixEngine
{
void RectOffset::Ctor()
{
    s_RectOffsetInit(this);
}

void RectOffset::Ctor(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom)
{
    // Init has to run before the setters, which write into the record it makes. m_SourceStyle is
    // not written here, so finalisation calls Cleanup as long as the field is still null.
    s_RectOffsetInit(this);
    set_left(left);
    set_right(right);
    set_top(top);
    set_bottom(bottom);
}

void RectOffset::Ctor(System::Object* sourceStyle, void* source)
{
    // No Init here, since the record already exists. A non-null style makes finalisation skip
    // Cleanup; with a null style this handle counts as the owner of source.
    m_SourceStyle = sourceStyle;
    m_Ptr = source;
}

void RectOffset::Finalize_Impl()
{
    // An offset that points into a style's record leaves it to the style.
    if (m_SourceStyle == nullptr)
        s_RectOffsetCleanup(this);
}

std::int32_t RectOffset::get_left()
{
    return s_GetLeft(this);
}
void RectOffset::set_left(std::int32_t value)
{
    s_SetLeft(this, value);
}
std::int32_t RectOffset::get_right()
{
    return s_GetRight(this);
}
void RectOffset::set_right(std::int32_t value)
{
    s_SetRight(this, value);
}
std::int32_t RectOffset::get_top()
{
    return s_GetTop(this);
}
void RectOffset::set_top(std::int32_t value)
{
    s_SetTop(this, value);
}
std::int32_t RectOffset::get_bottom()
{
    return s_GetBottom(this);
}
void RectOffset::set_bottom(std::int32_t value)
{
    s_SetBottom(this, value);
}
// The engine does the sum in one call: left 3 and right 5 give 8.
std::int32_t RectOffset::get_horizontal()
{
    return s_GetHorizontal(this);
}
std::int32_t RectOffset::get_vertical()
{
    return s_GetVertical(this);
}

// With left 2 and right 3, a width of 100 becomes 105 here and 95 in Remove. The parameter is a
// copy, so the caller's rectangle stays as it was.
Rect RectOffset::Add(Rect rect)
{
    return INTERNAL_CALL_Add(this, rect);
}
Rect RectOffset::Remove(Rect rect)
{
    return INTERNAL_CALL_Remove(this, rect);
}
Rect RectOffset::INTERNAL_CALL_Add(RectOffset* self, Rect& rect)
{
    return s_Add(self, &rect);
}
Rect RectOffset::INTERNAL_CALL_Remove(RectOffset* self, Rect& rect)
{
    return s_Remove(self, &rect);
}

System::String* RectOffset::ToString_Impl()
{
    // Each edge is a separate binding call, so this raises like the getters when the record is
    // gone. Edges 1, 2, 3, 4 print as "RectOffset (l:1 r:2 t:3 b:4)".
    return System::String::Format("RectOffset (l:{0} r:{1} t:{2} b:{3})", get_left(), get_right(),
                                  get_top(), get_bottom());
}
} // namespace OrvixEngine

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::RectOffset, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_PRIVATE_FIELDS(m_Ptr, m_SourceStyle);
    // Ctor names three overloads, so each registration needs a cast to pick one.
    builder.Constructor<static_cast<void (ORVIX_SELF::*)()>(&ORVIX_SELF::Ctor)>();
    builder.Constructor<static_cast<void (ORVIX_SELF::*)(std::int32_t, std::int32_t, std::int32_t,
                                                         std::int32_t)>(&ORVIX_SELF::Ctor)>();
    builder.Constructor<static_cast<void (ORVIX_SELF::*)(System::Object*, void*)>(
        &ORVIX_SELF::Ctor)>();
    ORVIX_OVERRIDES(Finalize, ToString);
    ORVIX_BINDING_METHODS(get_left, set_left, get_right, set_right, get_top, set_top, get_bottom,
                          set_bottom, get_horizontal, get_vertical);
    ORVIX_METHODS(Add, Remove);
    // Registered one at a time because these two carry the private flag, unlike the methods listed
    // above.
    BindingMethod<&ORVIX_SELF::INTERNAL_CALL_Add>(builder, "INTERNAL_CALL_Add",
                                                  kScriptMethodPrivate);
    BindingMethod<&ORVIX_SELF::INTERNAL_CALL_Remove>(builder, "INTERNAL_CALL_Remove",
                                                     kScriptMethodPrivate);
}
} // namespace
