// Class registration of the canvas and the canvas renderer: their message
// handlers, the canvas manager's life and the device-release handler.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/Canvas/CanvasRenderer.h"

namespace
{
// The class registry calls this through a function pointer to make a canvas when it knows just the
// class ID.
Object* CreateCanvasObject(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<UI::Canvas>(label, mode);
}

Object* CreateCanvasRendererObject(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<UI::CanvasRenderer>(label, mode);
}

void RegisterCanvasClass()
{
    // The base class must be known to the registry before a class that names it as its parent,
    // whatever order the registrations run in.
    EnsureClassRegistered(Behaviour::kClassID);
    RegisterClassInfo(UI::Canvas::kClassID, Behaviour::kClassID, "Canvas", sizeof(UI::Canvas), &CreateCanvasObject,
                      false);
}

void RegisterCanvasRendererClass()
{
    // The renderer derives from Component directly, not from Behaviour as the canvas does, so this
    // is the base that has to come first.
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(UI::CanvasRenderer::kClassID, Orvix::Component::kClassID, "CanvasRenderer",
                      sizeof(UI::CanvasRenderer), &CreateCanvasRendererObject, false);
}

void CanvasTransformChangedHandler(Object* receiver, int, MessageData& data)
{
    // The cast needs no check: the dispatch table calls this handler for receivers of the canvas
    // class, under which it is registered. The message's integer is the mask of transform changes.
    static_cast<UI::Canvas*>(receiver)->OnTransformChanged(data.GetInt());
}

void CanvasHierarchyChangedHandler(Object* receiver, int, MessageData&)
{
    static_cast<UI::Canvas*>(receiver)->OnCanvasHierarchyChanged();
}

void CanvasRendererTransformChangedHandler(Object* receiver, int, MessageData& data)
{
    // The same message as the canvas handles, but registered under the renderer's class ID, so
    // each class gets its own cast.
    static_cast<UI::CanvasRenderer*>(receiver)->OnTransformChanged(data.GetInt());
}

void CanvasRendererGroupChangedHandler(Object* receiver, int, MessageData&)
{
    static_cast<UI::CanvasRenderer*>(receiver)->OnCanvasGroupChanged();
}

// The device let its buffers go: no canvas keeps any, each rebuilds.
void ReleaseAllCanvasBuffers()
{
    // The list is short-lived, hence the temporary allocator. The canvases are found through the
    // object registry and not through the manager, so nested canvases, which are not roots,
    // release their buffers too.
    dynamic_array<Object*> canvases(kMemTempAlloc);
    ListObjectsOfClass(UI::Canvas::kClassID, canvases, false);
    for (Object* canvas : canvases)
        static_cast<UI::Canvas*>(canvas)->ReleaseDeviceResources();
}

void PostInitCanvasClass()
{
    // The parameter kind comes from the message itself, because the handler reads an integer from
    // the data. The hierarchy message below carries nothing.
    MessageDispatchTable::RegisterNativeHandler(UI::Canvas::kClassID, kMessageOnTransformChanged,
                                                &CanvasTransformChangedHandler,
                                                kMessageOnTransformChanged.parameterKind);
    MessageDispatchTable::RegisterNativeHandler(UI::Canvas::kClassID, kMessageOnCanvasHierarchyChanged,
                                                &CanvasHierarchyChangedHandler, kMessageParameterNone);
    InitializeCanvasPropertyNames();
    // From here on GetCanvasManagerPtr is not null, and the player loop has its canvas hooks.
    CreateCanvasManager();
    RegisterGlobalCallback(GetGfxDeviceCallbacks().releaseResources, &ReleaseAllCanvasBuffers);
}

void CleanupCanvasClass()
{
    // Undoes PostInitCanvasClass from its last step backwards. After DestroyCanvasManager the
    // renderers find a null manager, which their code tests for, so they can still be deleted
    // later.
    UnregisterGlobalCallback(GetGfxDeviceCallbacks().releaseResources, &ReleaseAllCanvasBuffers);
    DestroyCanvasManager();
    UI::Canvas::ForgetDefaultCanvasMaterial();
}

void PostInitCanvasRendererClass()
{
    // The renderer class needs no cleanup function, since it sets up nothing here beyond its two
    // message handlers.
    MessageDispatchTable::RegisterNativeHandler(UI::CanvasRenderer::kClassID, kMessageOnTransformChanged,
                                                &CanvasRendererTransformChangedHandler,
                                                kMessageOnTransformChanged.parameterKind);
    MessageDispatchTable::RegisterNativeHandler(UI::CanvasRenderer::kClassID, kMessageOnCanvasGroupChanged,
                                                &CanvasRendererGroupChangedHandler, kMessageParameterNone);
}

// Static objects whose constructors hand the functions to the engine's class table before the
// engine starts; the functions themselves run later, when the engine initialises its classes.
const EngineClassRegistration s_CanvasClass(UI::Canvas::kClassID, &RegisterCanvasClass, &PostInitCanvasClass,
                                            nullptr, &CleanupCanvasClass);
const EngineClassRegistration s_CanvasRendererClass(UI::CanvasRenderer::kClassID, &RegisterCanvasRendererClass,
                                                    &PostInitCanvasRendererClass, nullptr, nullptr);
} // namespace
