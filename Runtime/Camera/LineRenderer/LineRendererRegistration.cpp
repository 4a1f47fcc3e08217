// What the strip renderers register: LineRenderer (120) with the former name
// of its world-space field, and TrailRenderer (96) with its
// "OnTransformChanged" handler, which also notes that the object moved.
#include "Runtime/Camera/LineRenderer/LineRenderer.h"
#include "Runtime/Camera/LineRenderer/TrailRenderer.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"

namespace
{
Object* CreateLineRenderer(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<LineRenderer>(label, mode);
}

Object* CreateTrailRenderer(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<TrailRenderer>(label, mode);
}

// Registered below under TrailRenderer's class ID, which is what lets the receiver be cast without
// a check. The message's integer and data are ignored.
void OnTrailTransformChangedHandler(Object* receiver, int, MessageData&)
{
    static_cast<TrailRenderer*>(receiver)->OnTransformChanged();
}

// Renderer is ensured first because the class info names it as the parent. The size and the
// factory must both belong to the class whose ID is given.
void RegisterLineRendererClass()
{
    EnsureClassRegistered(Renderer::kClassID);
    RegisterClassInfo(LineRenderer::kClassID, Renderer::kClassID, "LineRenderer", sizeof(LineRenderer),
                      &CreateLineRenderer, false, true);
}

void PostInitLineRendererClass()
{
    const NameConversionTable* conversions = GetAllowedNameConversions();
    // With no table yet, or a table without this pair, the conversion is added; otherwise a
    // repeated run adds no duplicate. The two calls take the field names in opposite order, so
    // making them look alike would have the check ask for the wrong pair.
    if (conversions == nullptr || !conversions->IsAllowedOldName("LineRenderer", "m_UseWorldSpace", "m_WorldSpace"))
        RegisterAllowNameConversion("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
}

void RegisterTrailRendererClass()
{
    EnsureClassRegistered(Renderer::kClassID);
    RegisterClassInfo(TrailRenderer::kClassID, Renderer::kClassID, "TrailRenderer", sizeof(TrailRenderer),
                      &CreateTrailRenderer, false, true);
}

void PostInitTrailRendererClass()
{
    MessageDispatchTable::RegisterNativeHandler(TrailRenderer::kClassID, kMessageOnTransformChanged,
                                                &OnTrailTransformChangedHandler, kMessageParameterInt);
}

// Constructing these two file-level objects hands over each class ID with its register and
// post-init functions; nothing here calls those functions directly.
const EngineClassRegistration s_LineRenderer(LineRenderer::kClassID, &RegisterLineRendererClass,
                                             &PostInitLineRendererClass, nullptr, nullptr);
const EngineClassRegistration s_TrailRenderer(TrailRenderer::kClassID, &RegisterTrailRendererClass,
                                              &PostInitTrailRendererClass, nullptr, nullptr);
} // namespace
