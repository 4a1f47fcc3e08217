// OrvixEngine.UI.PointerEventInfo: the long-lived state of one pointer (a
// finger or a mouse button): what it hovers, pressed and drags, where it is
// and how it moved, and the front-most hits under it. An input module keeps
// one per pointer and updates it every frame; receivers read it during the
// call only. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/RaycastEntry.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Camera;
struct GameObject;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
struct PointerEventInfo : BaseEventInfo
{
    using ObjectList = System::Collections::Generic::List<OrvixEngine::GameObject*>;

    // Written only through set_pressTarget.
    OrvixEngine::GameObject* pressTarget;
    // Entered and not yet exited, in the order entered.
    ObjectList* hoverChain;
    OrvixEngine::GameObject* hoverTarget;
    OrvixEngine::GameObject* previousPressTarget;
    // Under the pointer at the press, whether it receives or not.
    OrvixEngine::GameObject* rawPressTarget;
    OrvixEngine::GameObject* dragTarget;
    RaycastEntry pointerCurrentRaycast;
    RaycastEntry pointerPressRaycast;
    bool clickPending;
    // A touch's finger id, or -1, -2, -3 for the left, right, middle button.
    std::int32_t pointerNumber;
    Vector2 position;
    Vector2 delta;
    Vector2 pressPoint;
    // Deprecated: nothing reads or writes these two.
    Vector3 worldPosition;
    Vector3 worldNormal;
    // Unscaled seconds.
    float lastPressTime;
    // Presses in a row on one target less than 0.3 s apart.
    std::int32_t pressStreak;
    Vector2 scrollAmount;
    bool applyDragThreshold;
    bool isDragging;
    PointerButton button;

    // The only place that makes hoverChain.
    void Ctor(EventSystem* eventSystem);

    OrvixEngine::GameObject* get_pressTarget() { return pressTarget; }
    // A new object moves the current one to previousPressTarget; writing the
    // same object again changes nothing.
    void set_pressTarget(OrvixEngine::GameObject* value);

    ObjectList* get_hoverChain() { return hoverChain; }
    void set_hoverChain(ObjectList* value) { hoverChain = value; }
    OrvixEngine::GameObject* get_hoverTarget() { return hoverTarget; }
    void set_hoverTarget(OrvixEngine::GameObject* value) { hoverTarget = value; }
    OrvixEngine::GameObject* get_previousPressTarget() { return previousPressTarget; }
    OrvixEngine::GameObject* get_rawPressTarget() { return rawPressTarget; }
    void set_rawPressTarget(OrvixEngine::GameObject* value) { rawPressTarget = value; }
    OrvixEngine::GameObject* get_dragTarget() { return dragTarget; }
    void set_dragTarget(OrvixEngine::GameObject* value) { dragTarget = value; }
    RaycastEntry get_pointerCurrentRaycast() { return pointerCurrentRaycast; }
    void set_pointerCurrentRaycast(RaycastEntry value) { pointerCurrentRaycast = value; }
    RaycastEntry get_pointerPressRaycast() { return pointerPressRaycast; }
    void set_pointerPressRaycast(RaycastEntry value) { pointerPressRaycast = value; }
    bool get_clickPending() { return clickPending; }
    void set_clickPending(bool value) { clickPending = value; }
    std::int32_t get_pointerNumber() { return pointerNumber; }
    void set_pointerNumber(std::int32_t value) { pointerNumber = value; }
    Vector2 get_position() { return position; }
    void set_position(Vector2 value) { position = value; }
    Vector2 get_delta() { return delta; }
    void set_delta(Vector2 value) { delta = value; }
    Vector2 get_pressPoint() { return pressPoint; }
    void set_pressPoint(Vector2 value) { pressPoint = value; }
    Vector3 get_worldPosition() { return worldPosition; }
    void set_worldPosition(Vector3 value) { worldPosition = value; }
    Vector3 get_worldNormal() { return worldNormal; }
    void set_worldNormal(Vector3 value) { worldNormal = value; }
    float get_lastPressTime() { return lastPressTime; }
    void set_lastPressTime(float value) { lastPressTime = value; }
    std::int32_t get_pressStreak() { return pressStreak; }
    void set_pressStreak(std::int32_t value) { pressStreak = value; }
    Vector2 get_scrollAmount() { return scrollAmount; }
    void set_scrollAmount(Vector2 value) { scrollAmount = value; }
    bool get_applyDragThreshold() { return applyDragThreshold; }
    void set_applyDragThreshold(bool value) { applyDragThreshold = value; }
    bool get_isDragging() { return isDragging; }
    void set_isDragging(bool value) { isDragging = value; }
    PointerButton get_button() { return button; }
    void set_button(PointerButton value) { button = value; }

    bool IsMoving() { return delta.get_sqrMagnitude() > 0.0f; }
    bool IsScrolling() { return scrollAmount.get_sqrMagnitude() > 0.0f; }
    // The view camera of the current (press) hit's raycaster; null without one.
    OrvixEngine::Camera* get_hoverCamera();
    OrvixEngine::Camera* get_pressCamera();

    System::String* ToString_Impl();

    // Private to the record in scripts: only set_pressTarget uses it.
    void set_previousPressTarget(OrvixEngine::GameObject* value) { previousPressTarget = value; }
};
} // namespace OrvixEngine::UI
