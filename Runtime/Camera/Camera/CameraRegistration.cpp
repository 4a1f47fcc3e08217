// What the Camera class registers: the class itself (20, a Behaviour), its
// "OnTransformChanged" handler, the old field name of its orthographic flag
// and its shader keywords.
#include "Runtime/Camera/Camera/Camera.h"

#include "Runtime/Camera/Camera/CameraKeywords.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"

namespace
{
int s_HDRKeyword = -1;
int s_GammaKeyword = -1;

Object* CreateCamera(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Camera>(label, mode);
}

void OnCameraTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Camera*>(receiver)->OnTransformChanged();
}

void RegisterCameraClass()
{
    EnsureClassRegistered(Behaviour::kClassID);
    RegisterClassInfo(Camera::kClassID, Behaviour::kClassID, "Camera", sizeof(Camera),
                      &CreateCamera, false);
}

void PostInitCameraClass()
{
    MessageDispatchTable::RegisterNativeHandler(Camera::kClassID, kMessageOnTransformChanged,
                                                &OnCameraTransformChanged, kMessageParameterInt);
    const NameConversionTable* conversions = GetAllowedNameConversions();
    if (conversions == nullptr ||
        !conversions->IsAllowedOldName("Camera", "orthographic", "is ortho graphic"))
        RegisterAllowNameConversion("Camera", "is ortho graphic", "orthographic");
    ShaderKeywordMap::GetOrCreate("SOFTPARTICLES_ON");
    s_HDRKeyword = ShaderKeywordMap::GetOrCreate("ORVIX_HDR_ON");
    s_GammaKeyword = ShaderKeywordMap::GetOrCreate("ORVIX_COLORSPACE_GAMMA");
}

const EngineClassRegistration s_Camera(Camera::kClassID, &RegisterCameraClass, &PostInitCameraClass,
                                       nullptr, nullptr);
} // namespace

int GetCameraHDRKeyword()
{
    return s_HDRKeyword;
}

int GetCameraGammaKeyword()
{
    return s_GammaKeyword;
}
