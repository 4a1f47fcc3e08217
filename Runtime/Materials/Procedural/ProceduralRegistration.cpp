// What the procedural material library installs at start-up: the object
// services through which the procedural material system reaches materials
// and their output textures, the texture reload hook, and the clone a
// renderer's instance of a procedural material is made from. Nothing here
// creates the system or registers the two classes with the class registry.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Materials/Material/MaterialInstanceHooks.h"
#include "Runtime/Materials/Procedural/ProceduralMaterial.h"
#include "Runtime/Materials/Procedural/ProceduralTexture.h"
#include "Runtime/Materials/Procedural/SubstanceLinker.h"
#include "Runtime/Textures/Texture/Texture.h"

namespace
{
SubstanceMaterial* FindProceduralMaterial(InstanceID material, bool allowLoad)
{
    Object* object = allowLoad ? DereferencePPtr(material) : FindObjectInInstanceIDMap(material);
    return dynamic_cast<ProceduralMaterial*>(object);
}

bool UploadToProceduralTexture(InstanceID texture, const GeneratedTextureData& data)
{
    auto* output = dynamic_cast<ProceduralTexture*>(DereferencePPtr(texture));
    if (output == nullptr)
        return false;
    output->UploadGeneratedData(data);
    return true;
}

Orvix::Material* CloneProceduralForInstance(Orvix::Material& source)
{
    auto* material = dynamic_cast<ProceduralMaterial*>(&source);
    return material != nullptr ? material->CloneForInstance() : nullptr;
}

void InstallProceduralServices(void*)
{
    SubstanceObjectServices services;
    services.findMaterial = &FindProceduralMaterial;
    services.uploadGeneratedData = &UploadToProceduralTexture;
    services.runEngineComputation = &RunEngineComputation;
    services.packSubstances = &PackSubstances;
    SetSubstanceObjectServices(services);
    GetTextureReloadHooks().reloadAllProceduralMaterials = &ReloadAllProceduralMaterials;
    Orvix::GetMaterialInstanceHooks().cloneForInstance = &CloneProceduralForInstance;
}

void RemoveProceduralServices(void*)
{
    if (GetSubstanceObjectServices().findMaterial == &FindProceduralMaterial)
        SetSubstanceObjectServices(SubstanceObjectServices());
    TextureReloadHooks& hooks = GetTextureReloadHooks();
    if (hooks.reloadAllProceduralMaterials == &ReloadAllProceduralMaterials)
        hooks.reloadAllProceduralMaterials = nullptr;
    Orvix::MaterialInstanceHooks& instances = Orvix::GetMaterialInstanceHooks();
    if (instances.cloneForInstance == &CloneProceduralForInstance)
        instances.cloneForInstance = nullptr;
}

StartupShutdownRegistrar s_ProceduralServices(&InstallProceduralServices, &RemoveProceduralServices);
} // namespace
