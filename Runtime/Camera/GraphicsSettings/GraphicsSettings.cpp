#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"

#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

namespace
{
ShaderVariantWarmUp s_WarmUp = nullptr;

Object* CreateGraphicsSettings(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<GraphicsSettings>(label, mode);
}

void RegisterGraphicsSettingsClass()
{
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(GraphicsSettings::kClassID, GlobalGameManager::kClassID, "GraphicsSettings",
                      sizeof(GraphicsSettings), &CreateGraphicsSettings, false);
}

void PostInitGraphicsSettingsClass()
{
    CreateCameraRegistry();
}

void CleanupGraphicsSettingsClass()
{
    DestroyCameraRegistry();
}

const EngineClassRegistration s_GraphicsSettings(GraphicsSettings::kClassID,
                                                 &RegisterGraphicsSettingsClass,
                                                 &PostInitGraphicsSettingsClass, nullptr,
                                                 &CleanupGraphicsSettingsClass);
} // namespace

void GraphicsSettings::ResetAndNotify()
{
    GlobalGameManager::ResetAndNotify();
    m_Deferred.m_Mode = 1;
    m_DeferredReflections.m_Mode = 1;
    m_LegacyDeferred.m_Mode = 1;
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    for (const ShaderVariantCollectionReference& entry : m_PreloadedShaders)
    {
        Object* collection = FindObjectInInstanceIDMap(entry.instanceID);
        if (collection == nullptr)
            collection = InstanceIDToObject(entry.instanceID);
        if (collection != nullptr && s_WarmUp != nullptr)
            s_WarmUp(*collection);
    }
}

template <class TransferFunction> void GraphicsSettings::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(GraphicsSettings, GlobalGameManager)

void SetShaderVariantWarmUp(ShaderVariantWarmUp warmUp)
{
    s_WarmUp = warmUp;
}

GraphicsSettings* GetGraphicsSettings()
{
    return GetGlobalManagerAs<GraphicsSettings>(kManagerGraphicsSettings);
}

GraphicsSettings* GetGraphicsSettingsIfExists()
{
    return GetGraphicsSettings();
}
