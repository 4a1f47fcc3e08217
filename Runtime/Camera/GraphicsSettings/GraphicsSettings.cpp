/*
 * Holds the project's shader references for the deferred steps and turns them into usable objects
 * on demand. References are stored as instance IDs and resolved at each use, so a shader is loaded
 * only when it is needed. SetupRenderPathMaterial keeps a caller's material in step with such a
 * reference, and WarmUpPreloadedShaders feeds the collections to a callback installed through
 * SetShaderVariantWarmUp. The class registration also controls the lifetime of the camera registry
 * and the halo manager, whose order matters.
 */
#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/Halo/HaloManager.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <cstdio>

namespace
{
// Null until SetShaderVariantWarmUp is called.
ShaderVariantWarmUp s_WarmUp = nullptr;

// The instance-ID map first, then loading.
Object* ResolveReference(InstanceID instanceID)
{
    Object* object = FindObjectInInstanceIDMap(instanceID);
    return object != nullptr ? object : InstanceIDToObject(instanceID);
}

// Gives 0 without a runtime shader or subshaders, which fails any positive minimum and avoids
// looking up an active subshader that does not exist.
int ActiveSubShaderPassCount(const Shader& shader)
{
    const Glintform::ShaderRuntime* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    return runtime->GetSubShader(runtime->GetActiveSubShaderIndex())->GetPassCount();
}

// Hidden and never saved with the scene.
constexpr int kRenderPathMaterialHideFlags = 61;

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

// The halo manager lives exactly as long as the registry it draws through.
void PostInitGraphicsSettingsClass()
{
    // The registry comes first because the halo manager's constructor adds itself to it; in the
    // other order it would find none and stay unregistered.
    CreateCameraRegistry();
    CreateHaloManager();
}

void CleanupGraphicsSettingsClass()
{
    // The reverse of creation: the halo manager's destructor removes itself from the registry,
    // which must still exist.
    DestroyHaloManager();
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
    // Entries are resolved, and loaded if need be, even while no warm-up is installed; only the
    // call itself is then left out.
    for (const ShaderVariantCollectionReference& entry : m_PreloadedShaders)
    {
        Object* collection = ResolveReference(entry.instanceID);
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

void SetupRenderPathMaterial(const ShaderReference& reference, Orvix::Material*& slot,
                             int minPassCount)
{
    Object* object = ResolveReference(reference.instanceID);
    // A reference carries just an ID, which may name an object of another class, so the class is
    // checked before the static cast.
    if (object == nullptr || !object->IsDerivedFrom(Shader::kClassID))
        return;
    Shader* shader = static_cast<Shader*>(object);
    // Checked before the slot is touched, so a shader with 1 pass where 2 are needed leaves the
    // earlier material in use.
    if (ActiveSubShaderPassCount(*shader) < minPassCount)
    {
        char message[96];
        std::snprintf(message, sizeof(message),
                      "This custom render path shader needs to have at least %i passes.",
                      minPassCount);
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, shader->GetInstanceID());
        return;
    }
    // The material is created once and then kept; setting the shader only on a difference makes
    // repeated calls with the same reference cheap.
    if (slot == nullptr)
        slot = Orvix::Material::CreateMaterial(shader, kRenderPathMaterialHideFlags);
    else if (slot->GetShader() != shader)
        slot->SetShader(shader);
}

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
