// GUILayer: the component that makes its camera draw every registered GUI
// element its culling mask admits, deepest last, and answers which element
// lies under a screen point. It keeps no state of its own and sits in no
// manager list: it is reached through its camera. Main thread.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"

class Camera;
class GUIElement;

class GUILayer : public Behaviour
{
public:
    static constexpr int kClassID = 92;

    GUILayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassID() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Applies the registry's pending changes, then draws the elements in
    // depth order with sRGB writing off (restored after).
    void Render();
    // The deepest element under the screen position (x and y used), the
    // lower instance ID on equal depth; layer 2 is never hit and pending
    // changes are not applied. Null without a camera on the game object.
    GUIElement* HitTest(const Vector3f& screenPosition);

    // Local z of a smaller than that of b.
    static bool CompareDepth(const GUIElement* a, const GUIElement* b);
};

// The camera render's GUI step: an enabled GUILayer (or derived) component
// on the camera's game object renders.
void RenderCameraGUILayer(Camera& camera);
