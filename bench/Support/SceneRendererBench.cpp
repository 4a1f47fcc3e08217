/*
 * Supplies renderers that sit on real game objects. Static registration enters BenchRenderer in
 * the class table, the one-time start-up initialises the classes and message table, and
 * NewBenchRenderer then assembles objects by class ID. That start-up must therefore run before the
 * first renderer is made.
 */
#include "bench/Support/SceneRendererBench.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"

namespace
{
void RegisterBenchRenderer()
{
    EnsureClassRegistered(Renderer::kClassID);
    // Registered under the name "MeshRenderer", so the class name the engine sees differs from the
    // C++ type.
    RegisterClassInfo(BenchRenderer::kClassID, Renderer::kClassID, "MeshRenderer", sizeof(BenchRenderer),
                      [](MemoryLabel label, ObjectCreationMode mode) -> Object* {
                          return NewObjectOfClass<BenchRenderer>(label, mode);
                      },
                      false);
}

const EngineClassRegistration s_BenchRenderer(BenchRenderer::kClassID, &RegisterBenchRenderer, nullptr, nullptr,
                                              nullptr);
} // namespace

void InitializeSceneRendererBenchOnce()
{
    // The static's initialiser runs on the first call only; later calls do nothing.
    static const bool s_Initialized = [] {
        RunStartupCallbacks();
        RegisterEngineClasses();
        InitializeAllClasses();
        CreateMessageDispatchTable();
        PostInitializeAllClasses();
        BuildMessageDispatchTable();
        return true;
    }();
    (void)s_Initialized;
}

BenchRenderer& NewBenchRenderer()
{
    Orvix::GameObject& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
        Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    gameObject.Reset();
    gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    auto& transform = *static_cast<Transform*>(
        Object::CreateByClassID(Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    transform.Reset();
    AttachComponent(gameObject, transform);
    auto& renderer = *static_cast<BenchRenderer*>(
        Object::CreateByClassID(BenchRenderer::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    renderer.Reset();
    AttachComponent(gameObject, renderer);
    // Activated once both components are attached, so the object becomes active complete.
    gameObject.Activate();
    renderer.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    // The caller gets a plain reference; nothing here destroys the three objects.
    return renderer;
}
