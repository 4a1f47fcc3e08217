// OrvixEngine.UI.PhysicsRaycaster: hits of 3D colliders under a pointer,
// through the camera on its own game object (else the main camera), nearest
// first, so scene objects receive the same pointer events as the canvas
// controls. A ray never hits a layer its camera does not draw. Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/Raycasters/RaycasterBase.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/Physics.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct PhysicsRaycaster : RaycasterBase
{
    // The camera depth reported without a camera.
    static constexpr std::int32_t kNoCameraDepth = 0xFFFFFF;

    // The Camera of this game object, looked up again only while it reads null.
    OrvixEngine::Camera* cachedCamera;
    // Stored; every layer by default.
    OrvixEngine::LayerMask hitMask;

    // Nearest hit first; made once.
    static inline ScriptStatic<System::Comparison<OrvixEngine::RaycastHit>*, PhysicsRaycaster>
        distanceComparison;
    static void StaticCtor();
    void Ctor();

    OrvixEngine::Camera* get_viewCamera_Impl();
    // The view camera's depth truncated toward zero, or kNoCameraDepth.
    ORVIX_VIRTUAL(get_cameraDepth) std::int32_t get_cameraDepth_Impl();
    // The camera's culling mask and hitMask; every layer without a camera.
    std::int32_t get_EffectiveMask();
    OrvixEngine::LayerMask get_hitMask() { return hitMask; }
    void set_hitMask(OrvixEngine::LayerMask value) { hitMask = value; }

    void Raycast_Impl(PointerEventInfo* pointer, EntryList* results);

    // The pointer's ray through the view camera and its length from the near
    // to the far clip plane; false without a camera.
    bool PointerRay(PointerEventInfo* pointer, OrvixEngine::Ray& ray, float& length);
    static void SortByDistance(ScriptArray<OrvixEngine::RaycastHit>* hits);
    // The entry every physics hit starts from.
    RaycastEntry MakeEntry(OrvixEngine::GameObject* target, PointerEventInfo* pointer,
                           EntryList* results);
};
} // namespace OrvixEngine::UI
