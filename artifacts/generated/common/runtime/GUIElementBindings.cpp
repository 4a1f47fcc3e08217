// Native bodies of the legacy screen-space GUI: OrvixEngine.GUIElement's
// screen rectangle, OrvixEngine.GUITexture's colour, texture and pixel inset,
// and OrvixEngine.GUILayer's hit test. Each body raises NullReferenceException
// with an empty message for a null or destroyed receiver first. Main thread.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/GUI/GUIElement.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/Camera/GUI/GUITexture.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
// Every body in this file reaches its receiver through this helper and uses the result without a
// test, so a return from it means a non-null object of type T.
template <class T> T* GUIComponentOfWrapper(ScriptingObjectPtr self)
{
    // Two steps: the wrapper is first resolved to a general Object, then narrowed with
    // dynamic_cast. The cast yields null for an object of an unrelated class as well as for no
    // object.
    auto* native = dynamic_cast<T*>(NativeFromScriptingWrapperChecked<Object>(self));
    // Catches what the cast rejects: a wrapper of a GUILayer passed where a GUITexture is wanted
    // ends here rather than being used as the wrong type.
    if (native == nullptr)
        RaiseNullExceptionObject(self);
    // Borrowed, not owned: the pointer is meant for use within the current call.
    return native;
}

// The camera's pixel viewport, else the whole screen.
Rectf GUIElementGetScreenRectBody(ScriptingObjectPtr self, ScriptingObjectPtr camera)
{
    // The receiver is resolved before the camera, so a bad receiver raises whatever the camera
    // argument is.
    GUIElement* element = GUIComponentOfWrapper<GUIElement>(self);
    // Keeps its default-constructed value when there is neither a camera nor a screen manager.
    Rectf viewport;
    // The camera is optional, so this lookup tests for null instead of raising as the receiver's
    // does. An object that is not a Camera also takes the fallback: on a 1920 by 1080 screen the
    // viewport is then (0, 0, 1920, 1080).
    if (const auto* native = dynamic_cast<Camera*>(GetCachedPtrFromScriptingWrapper(camera)))
        viewport = native->GetScreenViewportRect();
    else if (const ScreenManager* screen = GetScreenManager())
        viewport = Rectf(0.0f, 0.0f, static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()));
    // The element works out its rectangle relative to the viewport chosen above, so the same
    // element can give different answers for different cameras.
    return element->GetScreenRect(viewport);
}

void GUITextureSetColorBody(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    // The colour is read through the pointer and given to the component in one step; if the
    // receiver check raises, SetColor is not reached.
    GUIComponentOfWrapper<GUITexture>(self)->SetColor(*color);
}

ScriptingObjectPtr GUITextureGetTextureBody(ScriptingObjectPtr self)
{
    // The native texture is turned into its managed wrapper before it goes back to the script.
    return GetOrCreateManagedWrapper(GUIComponentOfWrapper<GUITexture>(self)->GetTexture());
}

void GUITextureSetTextureBody(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // Resolved first and kept in a local, so a bad receiver raises before the texture argument is
    // looked at.
    GUITexture* element = GUIComponentOfWrapper<GUITexture>(self);
    // Only the receiver is mandatory. A texture argument that yields no native Texture reaches
    // SetTexture as a null pointer, with no exception raised here.
    element->SetTexture(dynamic_cast<Texture*>(GetCachedPtrFromScriptingWrapper(texture)));
}

// The result goes out through the pointer; a bad receiver raises before the assignment, leaving
// the caller's rectangle as it was.
void GUITextureGetPixelInsetBody(ScriptingObjectPtr self, Rectf* inset)
{
    *inset = GUIComponentOfWrapper<GUITexture>(self)->GetPixelInset();
}

void GUITextureSetPixelInsetBody(ScriptingObjectPtr self, const Rectf* inset)
{
    // The whole rectangle is replaced; a script that wants to change one edge reads it, edits it
    // and writes it back.
    GUIComponentOfWrapper<GUITexture>(self)->SetPixelInset(*inset);
}

ScriptingObjectPtr GUILayerHitTestBody(ScriptingObjectPtr self, const Vector3f* screenPosition)
{
    // The position is read through the pointer, and the element the layer answers with is returned
    // as a managed wrapper.
    return GetOrCreateManagedWrapper(GUIComponentOfWrapper<GUILayer>(self)->HitTest(*screenPosition));
}

void Register_OrvixEngine_GUIElement_GetScreenRect()
{
    // The string is the key by which the managed method finds its body, so it must match the class
    // and method name exactly.
    AddInternalCall("OrvixEngine.GUIElement::GetScreenRect", reinterpret_cast<const void*>(&GUIElementGetScreenRectBody));
}
void Register_OrvixEngine_GUITexture_INTERNAL_set_color()
{
    AddInternalCall("OrvixEngine.GUITexture::INTERNAL_set_color", reinterpret_cast<const void*>(&GUITextureSetColorBody));
}
void Register_OrvixEngine_GUITexture_get_texture()
{
    AddInternalCall("OrvixEngine.GUITexture::get_texture", reinterpret_cast<const void*>(&GUITextureGetTextureBody));
}
void Register_OrvixEngine_GUITexture_set_texture()
{
    AddInternalCall("OrvixEngine.GUITexture::set_texture", reinterpret_cast<const void*>(&GUITextureSetTextureBody));
}
void Register_OrvixEngine_GUITexture_INTERNAL_get_pixelInset()
{
    AddInternalCall("OrvixEngine.GUITexture::INTERNAL_get_pixelInset",
                    reinterpret_cast<const void*>(&GUITextureGetPixelInsetBody));
}
void Register_OrvixEngine_GUITexture_INTERNAL_set_pixelInset()
{
    AddInternalCall("OrvixEngine.GUITexture::INTERNAL_set_pixelInset",
                    reinterpret_cast<const void*>(&GUITextureSetPixelInsetBody));
}
void Register_OrvixEngine_GUILayer_INTERNAL_CALL_HitTest()
{
    AddInternalCall("OrvixEngine.GUILayer::INTERNAL_CALL_HitTest", reinterpret_cast<const void*>(&GUILayerHitTestBody));
}

// A registration function takes effect through its entry here; defining one above without listing
// it leaves the managed method unbound by this file.
const ScriptBindingRegistrationFunction kGUIElementBindings[] = {
    &Register_OrvixEngine_GUIElement_GetScreenRect,
    &Register_OrvixEngine_GUITexture_INTERNAL_set_color,
    &Register_OrvixEngine_GUITexture_get_texture,
    &Register_OrvixEngine_GUITexture_set_texture,
    &Register_OrvixEngine_GUITexture_INTERNAL_get_pixelInset,
    &Register_OrvixEngine_GUITexture_INTERNAL_set_pixelInset,
    &Register_OrvixEngine_GUILayer_INTERNAL_CALL_HitTest,
};
// Constructed from a constant array of function addresses, so it does not depend on the
// initialisation of any other object in this file.
const ScriptBindingRegistrationList s_GUIElementBindings(kGUIElementBindings);
} // namespace
