// What the Light class registers: the class itself (108, a Behaviour), its
// "OnTransformChanged" handler, the old name of its bounce intensity, and
// (for now) the light list's lifetime.
#include "Runtime/Lighting/Light/Light.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "Runtime/Lighting/Light/LightManager.h"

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
    // The light list belongs with the render settings' class; until that
    // class exists, the light's class keeps it for the player's lifetime.
    CreateLightManager();
}

void CleanupLightClass()
{
    DestroyLightManager();
}

const EngineClassRegistration s_Light(Light::kClassID, &RegisterLightClass, &PostInitLightClass,
                                      nullptr, &CleanupLightClass);
} // namespace
