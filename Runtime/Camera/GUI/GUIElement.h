// GUIElement: the abstract screen-space element (GUITexture, GUIText) whose
// rectangle follows from its Transform, not from a mesh. Enabling and
// disabling only queue a change with the GUIElementRegistry; the registry's
// ordered set changes when a camera's GUI layer next renders. Main thread.
#pragma once

#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"

class GUIElement : public Behaviour
{
public:
    static constexpr int kClassID = 133;

    GUIElement(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassID() const override { return kClassID; }

    // Queue (add, own ID) and (remove, own ID) with the registry.
    void AddToManager() override;
    void RemoveFromManager() override;

    // Virtual operations after Behaviour's, in this order. The camera
    // rectangle is the camera's pixel rectangle on the screen.
    virtual void Render(const Rectf& cameraRect) = 0;
    // In pixels relative to the camera rectangle's origin, y upwards.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    // Low edges inclusive, high edges exclusive; any NaN misses.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);
    // The local z of the Transform (0 without one).
    float GetDepth() const;
};
