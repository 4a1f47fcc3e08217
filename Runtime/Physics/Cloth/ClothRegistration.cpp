// What the cloth library registers at start-up: the cloths' world bounds
// for the skinning pass (the skinned vertices come in through the physics
// module) and the cloth scene step's skinning, read-back and upload. Main
// thread.
#include "Runtime/Physics/Cloth/Cloth.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Meshes/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Skinning/SkinningHooks.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"

namespace
{
// The renderers the frame's cloth skinning pass skinned, until their upload.
dynamic_array<SkinnedMeshRenderer*>* s_ClothRenderers = nullptr;

void GetClothWorldBounds(void* cloth, AABB& out)
{
    out = static_cast<Cloth*>(cloth)->GetWorldBounds();
}

void SkinClothRenderers()
{
    if (s_ClothRenderers != nullptr)
        UpdateSkinnedRenderers(true, s_ClothRenderers);
}

void ReadBackCloth(void* clothUserData)
{
    if (clothUserData != nullptr)
        static_cast<Cloth*>(clothUserData)->ReadBackSimulation();
}

void UploadClothRenderers()
{
    if (s_ClothRenderers == nullptr || s_ClothRenderers->empty())
        return;
    UploadClothResults(*s_ClothRenderers);
    s_ClothRenderers->clear();
}

const SkinningClothInterface kSkinningCloth = {&GetClothWorldBounds};
const ClothStepHooks kClothStep = {&SkinClothRenderers, &ReadBackCloth, &UploadClothRenderers};

void InstallCloth(void*)
{
    s_ClothRenderers = new dynamic_array<SkinnedMeshRenderer*>();
    SetSkinningClothInterface(&kSkinningCloth);
    SetClothStepHooks(&kClothStep);
}

void RemoveCloth(void*)
{
    SetClothStepHooks(nullptr);
    if (GetSkinningClothInterface() == &kSkinningCloth)
        SetSkinningClothInterface(nullptr);
    delete s_ClothRenderers;
    s_ClothRenderers = nullptr;
}

StartupShutdownRegistrar s_ClothRegistrar(&InstallCloth, &RemoveCloth, 1);
} // namespace
