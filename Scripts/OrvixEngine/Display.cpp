/*
 * Keeps the program's displays in static fields and forwards work on a single display to engine
 * functions, passing its nativeDisplay handle as the first argument. StaticCtor builds a list of
 * one entry, and RecreateDisplayList later swaps in a new list and a new main display.
 * FireDisplaysUpdated is a separate step, so handlers see the new list only when the rebuild has
 * run before it. The size and buffer getters share calls that fill two outputs, and each getter
 * returns one of them.
 */
#include "Scripts/OrvixEngine/Display.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Display;
using OrvixEngine::RenderBuffer;

namespace
{
// In these signature texts "&" marks a by-reference parameter, which is a pointer in the
// template's function type. The text and the type describe the same call and have to be changed
// together.
ScriptBinding<void(void*, std::int32_t*, std::int32_t*)> s_GetSystemExt(
    "OrvixEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
ScriptBinding<void(void*, std::int32_t*, std::int32_t*)> s_GetRenderingExt(
    "OrvixEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
ScriptBinding<void(void*, RenderBuffer*, RenderBuffer*)> s_GetRenderingBuffers(
    "OrvixEngine.Display::GetRenderingBuffersImpl(System.IntPtr,OrvixEngine.RenderBuffer&,"
    "OrvixEngine.RenderBuffer&)");
ScriptBinding<void(void*, std::int32_t, std::int32_t)> s_SetRenderingResolution(
    "OrvixEngine.Display::SetRenderingResolutionImpl(System.IntPtr,System.Int32,System.Int32)");
ScriptBinding<void(void*, std::int32_t, std::int32_t, std::int32_t)> s_ActivateDisplay(
    "OrvixEngine.Display::ActivateDisplayImpl(System.IntPtr,System.Int32,System.Int32,System."
    "Int32)");
ScriptBinding<void(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t)> s_SetParams(
    "OrvixEngine.Display::SetParamsImpl(System.IntPtr,System.Int32,System.Int32,System.Int32,"
    "System.Int32)");
ScriptBinding<std::int32_t(std::int32_t, std::int32_t, std::int32_t*, std::int32_t*)>
    s_RelativeMouseAt("OrvixEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System."
                      "Int32&,System.Int32&)");

// Used only by the Activate overload without arguments.
constexpr std::int32_t kDefaultRefreshRate = 60;
} // namespace

void Display::StaticCtor()
{
    // The main display is the list's own first element, not a second object, so displays[0] and
    // get_main give the same Display.
    ScriptArray<Display*>* list = ScriptArrayNew<Display*>(1);
    list->At(0) = ScriptNew<Display>();
    displays = list;
    s_MainDisplay = list->At(0);
    onDisplaysUpdated = nullptr;
}

std::int32_t Display::get_renderingWidth()
{
    // The engine call reports width and height together, so both need a place to be written to.
    // They start at 0, which is the result if the call writes nothing.
    std::int32_t width = 0;
    std::int32_t height = 0;
    s_GetRenderingExt(nativeDisplay, &width, &height);
    return width;
}

std::int32_t Display::get_renderingHeight()
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    s_GetRenderingExt(nativeDisplay, &width, &height);
    return height;
}

std::int32_t Display::get_systemWidth()
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    s_GetSystemExt(nativeDisplay, &width, &height);
    return width;
}

std::int32_t Display::get_systemHeight()
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    s_GetSystemExt(nativeDisplay, &width, &height);
    return height;
}

RenderBuffer Display::get_colorBuffer()
{
    // Both buffers are fetched even though one is returned; value initialisation keeps the result
    // defined if the call leaves it untouched.
    RenderBuffer color{};
    RenderBuffer depth{};
    s_GetRenderingBuffers(nativeDisplay, &color, &depth);
    return color;
}

RenderBuffer Display::get_depthBuffer()
{
    RenderBuffer color{};
    RenderBuffer depth{};
    s_GetRenderingBuffers(nativeDisplay, &color, &depth);
    return depth;
}

void Display::Activate()
{
    // Passes width 0, height 0 and a refresh rate of 60; the other overload hands on the caller's
    // three numbers unchanged.
    s_ActivateDisplay(nativeDisplay, 0, 0, kDefaultRefreshRate);
}

void Display::Activate(std::int32_t width, std::int32_t height, std::int32_t refreshRate)
{
    s_ActivateDisplay(nativeDisplay, width, height, refreshRate);
}

void Display::SetParams(std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y)
{
    s_SetParams(nativeDisplay, width, height, x, y);
}

void Display::SetRenderingResolution(std::int32_t width, std::int32_t height)
{
    s_SetRenderingResolution(nativeDisplay, width, height);
}

OrvixEngine::Vector3 Display::RelativeMouseAt(Vector3 position)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The casts drop the fraction towards zero, so position (10.9, 20.2) is sent as (10, 20);
    // position.z is ignored. The call's return value, not an output parameter, is the display
    // index that ends up in z.
    const std::int32_t display = s_RelativeMouseAt(static_cast<std::int32_t>(position.x),
                                                   static_cast<std::int32_t>(position.y), &x, &y);
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(display)};
}

void Display::add_onDisplaysUpdated(DisplaysUpdatedDelegate* handler)
{
    // Combining yields the new chain as its result, so it must be stored back; the call alone
    // would not subscribe the handler.
    onDisplaysUpdated = ScriptDelegateCombine(onDisplaysUpdated.Get(), handler);
}

void Display::remove_onDisplaysUpdated(DisplaysUpdatedDelegate* handler)
{
    onDisplaysUpdated = ScriptDelegateRemove(onDisplaysUpdated.Get(), handler);
}

// Makes a new Display for each handle, in the same order: two handles give displays[0] and
// displays[1], and displays[0] becomes the main display. Earlier Display objects are not reused or
// updated, so code that kept one still holds the old handle.
void Display::RecreateDisplayList(ScriptArray<void*>* handles)
{
    // A null array raises here, before either static field has been touched.
    const std::int32_t count = ScriptNullCheck(handles)->Length();
    ScriptArray<Display*>* list = ScriptArrayNew<Display*>(count);
    for (std::int32_t i = 0; i < count; ++i)
        list->AtUnchecked(i) = ScriptNew<Display>(handles->AtUnchecked(i));
    // Published only once the loop has filled it, so a reader of displays does not meet null
    // entries. Unchecked access is enough in the loop because both arrays have count elements.
    displays = list;
    // An empty list has no main display: reading it raises.
    s_MainDisplay = list->At(0);
}

void Display::FireDisplaysUpdated()
{
    // With no subscriber the field is null and nothing happens. The local keeps the chain that was
    // read, even if a handler changes the field while it runs.
    if (DisplaysUpdatedDelegate* handler = onDisplaysUpdated)
        handler->Invoke();
}

namespace
{
constexpr const char* kDisplayImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::RenderBuffer, kDisplayImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.SetHasReferences(false);
    ORVIX_PRIVATE_FIELDS(m_RenderTextureInstanceID, m_BufferPtr);
    ORVIX_METHODS(GetNativeRenderBufferPtr);
}

ORVIX_SCRIPT_CLASS_NAMED(Display::DisplaysUpdatedDelegate, kDisplayImage, "OrvixEngine",
                         "Display/DisplaysUpdatedDelegate")
{
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Display, kDisplayImage, "OrvixEngine")
{
    using D = OrvixEngine::Display;
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("displays", &D::displays);
    // The registered name differs from the C++ member's name; script metadata knows this field as
    // "_mainDisplay".
    builder.StaticField("_mainDisplay", &D::s_MainDisplay, kScriptFieldPrivate);
    builder.StaticField("onDisplaysUpdated", &D::onDisplaysUpdated, kScriptFieldPrivate);
    ORVIX_FIELDS(nativeDisplay);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(void*);
    ORVIX_METHODS(get_main, get_renderingWidth, get_renderingHeight, get_systemWidth,
                  get_systemHeight, get_colorBuffer, get_depthBuffer);
    // Both overloads are registered under one name, so the casts are needed to tell the compiler
    // which member function is meant.
    builder.Method<static_cast<void (D::*)()>(&D::Activate)>("Activate");
    builder.Method<static_cast<void (D::*)(std::int32_t, std::int32_t, std::int32_t)>(
        &D::Activate)>("Activate");
    ORVIX_METHODS(SetParams, SetRenderingResolution, RelativeMouseAt, add_onDisplaysUpdated,
                  remove_onDisplaysUpdated, RecreateDisplayList, FireDisplaysUpdated);
}
} // namespace
