// Class 25 in the class registry, its message handlers and the fallback
// rendering transform; the renderer update lists and their flush, which the
// player loop reaches through its refresh step.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Renderer/RendererAnimationBinding.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/IParticleSystem.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"

namespace
{
// Hidden and not saved, as every engine-made helper object.
constexpr int kHideFlagsHiddenHelper = 61;

RendererListNode s_UpdateList;
RendererListNode s_DeferredList;
Transform* s_FallbackTransform = nullptr;

void InitializeListHead(RendererListNode& head)
{
    head.previous = &head;
    head.next = &head;
}

RendererListNode& Head(RendererListNode& head)
{
    if (head.next == nullptr)
        InitializeListHead(head);
    return head;
}

// Moves every node of source, in order, to the end of destination.
void AppendList(RendererListNode& destination, RendererListNode& source)
{
    while (source.next != &source)
    {
        RendererListNode& node = *source.next;
        node.Unlink();
        node.InsertAfter(*destination.previous);
    }
}

int CountList(RendererListNode& head)
{
    int count = 0;
    for (const RendererListNode* node = Head(head).next; node != &head; node = node->next)
        ++count;
    return count;
}

Object* AbstractClassFactory(MemoryLabel, ObjectCreationMode)
{
    return nullptr;
}

void RegisterRendererClass()
{
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(Renderer::kClassID, Orvix::Component::kClassID, "Renderer", sizeof(Renderer),
                      &AbstractClassFactory, true);
}

void OnTransformChangedHandler(Object* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->OnTransformChanged();
}

void OnLayersChangedHandler(Object* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->RefreshNodeLayer();
}

void PostInitRendererClass()
{
    MessageDispatchTable::RegisterNativeHandler(Renderer::kClassID, kMessageOnTransformChanged,
                                                &OnTransformChangedHandler, kMessageParameterInt);
    MessageDispatchTable::RegisterNativeHandler(Renderer::kClassID, kMessageOnLayersChanged, &OnLayersChangedHandler,
                                                kMessageParameterNone);
    RegisterRendererAnimationBindings();
}

// The engine's clean-up destroys what is left object by object; the hidden
// GameObject goes first as a whole, so its Transform is never taken alone.
void DestroyFallbackTransform()
{
    Transform* transform = s_FallbackTransform;
    s_FallbackTransform = nullptr;
    if (transform != nullptr && transform->GetGameObjectPtr() != nullptr)
        DestroyObjectChecked(transform->GetGameObjectPtr());
}

void GraphicsInitRendererClass()
{
    auto* gameObject = static_cast<Orvix::GameObject*>(
        Object::CreateByClassID(Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    auto* transform = static_cast<Transform*>(
        Object::CreateByClassID(Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (gameObject == nullptr || transform == nullptr)
        return;
    gameObject->Reset();
    transform->Reset();
    AttachComponent(*gameObject, *transform);
    gameObject->SetHideFlags(kHideFlagsHiddenHelper);
    transform->SetHideFlags(kHideFlagsHiddenHelper);
    s_FallbackTransform = transform;
    GetEngineCallbackLists().cleanupEngine.Register(&DestroyFallbackTransform);
}

void CleanupRendererClass()
{
    GetEngineCallbackLists().cleanupEngine.Unregister(&DestroyFallbackTransform);
    s_FallbackTransform = nullptr;
    UnregisterRendererAnimationBindings();
}

const EngineClassRegistration s_Renderer(Renderer::kClassID, &RegisterRendererClass, &PostInitRendererClass,
                                         &GraphicsInitRendererClass, &CleanupRendererClass);

void InstallRefreshStep(void*)
{
    InitializeListHead(Head(s_UpdateList));
    InitializeListHead(Head(s_DeferredList));
    GetPlayerLoopHooks().refreshDirtyRenderers = &RefreshDirtyRenderers;
}

void RemoveRefreshStep(void*)
{
    if (GetPlayerLoopHooks().refreshDirtyRenderers == &RefreshDirtyRenderers)
        GetPlayerLoopHooks().refreshDirtyRenderers = nullptr;
    // The lists are emptied at exit; the renderers stay as they are.
    while (s_UpdateList.next != nullptr && s_UpdateList.next != &s_UpdateList)
        s_UpdateList.next->Unlink();
    while (s_DeferredList.next != nullptr && s_DeferredList.next != &s_DeferredList)
        s_DeferredList.next->Unlink();
}

// After the renderer scene (order 0).
StartupShutdownRegistrar s_RendererListsRegistrar(&InstallRefreshStep, &RemoveRefreshStep, 1);
} // namespace

namespace RendererLists
{
RendererListNode& UpdateList()
{
    return Head(s_UpdateList);
}
RendererListNode& DeferredList()
{
    return Head(s_DeferredList);
}
} // namespace RendererLists

void FlushRendererUpdateList(bool includeDeferred)
{
    RendererListNode& updateList = RendererLists::UpdateList();
    RendererListNode& deferredList = RendererLists::DeferredList();
    if (includeDeferred)
        AppendList(updateList, deferredList);
    // The walk takes the whole list first, so a renderer that links itself
    // again (at the front of the now empty update list) is not visited twice,
    // and one that unlinks another during its update breaks nothing.
    RendererListNode walking;
    InitializeListHead(walking);
    AppendList(walking, updateList);
    while (walking.next != &walking)
    {
        RendererListNode& node = *walking.next;
        node.Unlink();
        node.owner->UpdateSceneRegistration();
    }
    AppendList(deferredList, updateList);
}

void RefreshDirtyRenderers()
{
    // Particle jobs write the bounds the refresh reads: they finish first.
    if (IParticleSystem* particles = GetIParticleSystem())
        particles->SyncJobs();
    FlushRendererUpdateList(true);
}

int GetRendererUpdateListCount()
{
    return CountList(s_UpdateList);
}

int GetRendererDeferredListCount()
{
    return CountList(s_DeferredList);
}

Transform* GetRendererFallbackTransform()
{
    return s_FallbackTransform;
}
