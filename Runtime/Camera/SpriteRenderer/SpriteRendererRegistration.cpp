// What the sprite renderer registers: class 212, the built-in default sprite
// material (made in code over the built-in sprite shader), its loading at
// the end of graphics start-up and the sprite animation binding when the
// animation module is present.
#include "Runtime/Camera/SpriteRenderer/SpriteRenderer.h"
#include "Runtime/Camera/SpriteRenderer/SpriteRendererAnimationBinding.h"
#include "Runtime/Textures/Sprites/Sprite.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <memory>

namespace
{
// Registration and removal must use this same name, or the removal would leave the factory in
// place.
constexpr const char* kSpritesDefaultMaterialResource = "Sprites-Default.mat";

// Owns the binding; the animation module is given only a raw pointer. Stays null when that module
// is absent.
std::unique_ptr<SpriteRendererAnimationBinding> s_SpriteBinding;

Object* CreateSpriteRenderer(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<SpriteRenderer>(label, mode);
}

// The built-in material is ours: made over the built-in sprite shader.
Object* MakeSpritesDefaultMaterial(int, InstanceID instanceID)
{
    // The cast gives null both when nothing was created and when the object is not a Material, so
    // one test covers both.
    auto* material = dynamic_cast<Orvix::Material*>(Object::CreateByClassID(
        Orvix::Material::kClassID, instanceID, kMemShader, kCreateObjectDefault));
    if (material == nullptr)
        return nullptr;
    // Reset comes before the flags, name and shader are set, so its defaults cannot replace them.
    material->Reset();
    material->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    material->SetHideFlags(kInternalShaderHideFlags);
    material->SetName("Sprites-Default");
    // The cast turns a missing resource, or one of another class, into null, and that null is what
    // SetShader then receives.
    material->SetShader(dynamic_cast<Shader*>(
        GetBuiltinResources().GetResource(Shader::kClassID, kSpritesDefaultShaderResource)));
    return material;
}

void RegisterSpriteRendererClass()
{
    // The base class has to be in the registry before a class that names it as its parent; this
    // makes the order of registrations irrelevant.
    EnsureClassRegistered(Renderer::kClassID);
    RegisterClassInfo(SpriteRenderer::kClassID, Renderer::kClassID, "SpriteRenderer", sizeof(SpriteRenderer),
                      &CreateSpriteRenderer, false, true);
}

void InitializeSpriteRendererClass()
{
    // Only the callback is registered here; the material itself waits for graphics start-up,
    // because it is built over a shader.
    GetEngineCallbackLists().initializedEngineGraphics.Register(&LoadDefaultSpriteMaterial);
    // Without the animation module the renderer still works, and only the sprite curves are
    // unavailable.
    if (IAnimation* animation = GetIAnimation())
    {
        s_SpriteBinding = std::make_unique<SpriteRendererAnimationBinding>();
        animation->RegisterBinding(SpriteRenderer::kClassID, SpriteRendererAnimationBinding::kBindingKind,
                                   s_SpriteBinding.get());
    }
}

void CleanupSpriteRendererClass()
{
    // The callback goes first, so that no later graphics start-up can load the material again
    // after it is forgotten below.
    GetEngineCallbackLists().initializedEngineGraphics.Unregister(&LoadDefaultSpriteMaterial);
    s_SpriteBinding.reset();
    ForgetDefaultSpriteMaterial();
}

const EngineClassRegistration s_SpriteRendererClass(SpriteRenderer::kClassID, &RegisterSpriteRendererClass,
                                                    &InitializeSpriteRendererClass, nullptr,
                                                    &CleanupSpriteRendererClass);

void RegisterSpritesDefaultMaterial(void*)
{
    RegisterBuiltinResourceFactory(Orvix::Material::kClassID, kSpritesDefaultMaterialResource,
                                   &MakeSpritesDefaultMaterial);
}

void UnregisterSpritesDefaultMaterial(void*)
{
    // A null factory under the same class and name withdraws the one registered at start-up.
    RegisterBuiltinResourceFactory(Orvix::Material::kClassID, kSpritesDefaultMaterialResource, nullptr);
}

StartupShutdownRegistrar s_SpritesDefaultMaterial(&RegisterSpritesDefaultMaterial, &UnregisterSpritesDefaultMaterial);
} // namespace
