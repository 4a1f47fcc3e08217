// What the procedural material library installs at start-up: the object
// services through which the procedural material system reaches materials
// and their output textures, and the texture reload hook. Nothing here
// creates the system or registers the two classes with the class registry.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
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

void InstallProceduralServices(void*)
{
    SubstanceObjectServices services;
    services.findMaterial = &FindProceduralMaterial;
    services.uploadGeneratedData = &UploadToProceduralTexture;
    services.runEngineComputation = &RunEngineComputation;
    services.packSubstances = &PackSubstances;
    SetSubstanceObjectServices(services);
    GetTextureReloadHooks().reloadAllProceduralMaterials = &ReloadAllProceduralMaterials;
}

void RemoveProceduralServices(void*)
{
    if (GetSubstanceObjectServices().findMaterial == &FindProceduralMaterial)
        SetSubstanceObjectServices(SubstanceObjectServices());
    TextureReloadHooks& hooks = GetTextureReloadHooks();
    if (hooks.reloadAllProceduralMaterials == &ReloadAllProceduralMaterials)
        hooks.reloadAllProceduralMaterials = nullptr;
}

StartupShutdownRegistrar s_ProceduralServices(&InstallProceduralServices, &RemoveProceduralServices);
} // namespace
