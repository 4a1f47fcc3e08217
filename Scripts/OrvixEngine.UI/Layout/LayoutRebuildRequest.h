// OrvixEngine.UI.LayoutRebuildRequest: one queued layout of a layout root's
// subtree. MarkForRebuild finds the root above a changed rect transform (the
// outermost container reached through active containers) and queues a
// pooled request for it in the canvas rebuild registry; two requests for one
// root are one queue entry (they compare by the root's hash). At the main
// layout stage the request runs four passes: sizes bottom-up then placement
// top-down, horizontal before vertical. Main thread; the pool is class-wide.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine.UI/Collections/RecyclePool.h"
#include "Scripts/OrvixEngine.UI/Rebuild/IRebuildElement.h"
#include "Scripts/OrvixEngine/RectTransform.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
}

namespace OrvixEngine::UI
{
struct LayoutRebuildRequest : System::Object
{
    using ComponentList = System::Collections::Generic::List<OrvixEngine::Component*>;
    using RequestPool = RecyclePool<LayoutRebuildRequest*>;
    // One pass's call on each collected component.
    using PassAction = void (*)(OrvixEngine::Component* component);

    OrvixEngine::RectTransform* target;
    std::int32_t cachedHash;

    // Returns requests reset; made with the class.
    static inline ScriptStatic<RequestPool*, LayoutRebuildRequest> s_Requests;
    // The engine asks again for the layout of a rect whose driven values it
    // reset.
    static inline ScriptStatic<OrvixEngine::RectTransform::ReapplyDrivenProperties*,
                               LayoutRebuildRequest>
        s_ReapplyHandler;

    static void StaticCtor();
    void Ctor() {}

    void Initialize(OrvixEngine::RectTransform* controller);
    void Reset();

    // IRebuildElement. Only the main layout stage does anything.
    void Rebuild(RebuildStage executing);
    OrvixEngine::Transform* get_elementTransform();
    // Back to the pool.
    void OnLayoutRebuilt();
    void OnGraphicRebuilt() {}
    bool IsElementDestroyed();

    // Lays the rect's subtree out at once; nothing is queued.
    static void RebuildNow(OrvixEngine::RectTransform* layoutRoot);
    // Queues the layout root above rect; nothing when nothing above it is a
    // container and it drives nothing itself.
    static void MarkForRebuild(OrvixEngine::RectTransform* rect);
    // Queues a request for the rect; a request refused as already queued
    // goes back to the pool.
    static void MarkRootForRebuild(OrvixEngine::RectTransform* controller);
    // An active ILayoutContainer on the rect's object.
    static bool IsValidContainer(OrvixEngine::RectTransform* parent);
    // An active ILayoutDriver on the rect's object.
    static bool HasDriver(OrvixEngine::RectTransform* layoutRoot);
    // Drops every behaviour that is not active and enabled.
    static void DropInactive(ComponentList* components);

    bool Equals_Impl(System::Object* other);
    std::int32_t GetHashCode_Impl() { return cachedHash; }
    System::String* ToString_Impl();

private:
    // Items bottom-up: a rect's children, then its items. A rect without an
    // active item ends the descent.
    static void PerformLayoutCalculation(OrvixEngine::RectTransform* rect, PassAction action);
    // Drivers top-down: self drivers first, then the others, then the
    // children. A rect without an active driver ends the descent.
    static void PerformLayoutControl(OrvixEngine::RectTransform* rect, PassAction action);
    static bool HasActiveComponentOf(OrvixEngine::RectTransform* rect, System::Type* type);
    static void OnReapplyDrivenProperties(OrvixEngine::RectTransform* driven);
};
} // namespace OrvixEngine::UI
