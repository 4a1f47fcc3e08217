// What the Light class registers: the class itself (108, a Behaviour), its
// "OnTransformChanged" handler and the old name of its bounce intensity. The
// light list's lifetime belongs to the render settings' class.
#include "Runtime/Lighting/Light/Light.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"

namespace
{
Object* CreateLight(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Light>(label, mode);
}

void OnLightTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Light*>(receiver)->OnTransformChanged();
}

void RegisterLightClass()
{
    EnsureClassRegistered(Behaviour::kClassID);
    RegisterClassInfo(Light::kClassID, Behaviour::kClassID, "Light", sizeof(Light), &CreateLight,
                      false);
}

void PostInitLightClass()
{
    MessageDispatchTable::RegisterNativeHandler(Light::kClassID, kMessageOnTransformChanged,
                                                &OnLightTransformChanged, kMessageParameterInt);
    const NameConversionTable* conversions = GetAllowedNameConversions();
    if (conversions == nullptr ||
        !conversions->IsAllowedOldName("Light", "m_BounceIntensity", "m_IndirectIntensity"))
        RegisterAllowNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
}

const EngineClassRegistration s_Light(Light::kClassID, &RegisterLightClass, &PostInitLightClass,
                                      nullptr, nullptr);
} // namespace
