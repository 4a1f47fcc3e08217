// OrvixEngine.GUIElement, OrvixEngine.GUITexture and OrvixEngine.GUILayer:
// the wrappers of the legacy screen-space GUI components. None keeps fields
// of its own; every member reaches one native body by name. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Camera;
struct Texture;

struct GUIElement : Behaviour
{
    // In pixels of the camera's viewport (the whole screen without one).
    Rect GetScreenRect(Camera* camera);
    Rect GetScreenRect();
};

struct GUITexture : GUIElement
{
    void set_color(Color value);
    static void INTERNAL_set_color(GUITexture* self, Color& value);
    Texture* get_texture();
    void set_texture(Texture* value);
    Rect get_pixelInset();
    void set_pixelInset(Rect value);
    static void INTERNAL_get_pixelInset(GUITexture* self, Rect& value);
    static void INTERNAL_set_pixelInset(GUITexture* self, Rect& value);
};

struct GUILayer : Behaviour
{
    // The element under the screen position (x and y), null when none.
    GUIElement* HitTest(Vector3 screenPosition);
    static GUIElement* INTERNAL_CALL_HitTest(GUILayer* self, Vector3& screenPosition);
};
} // namespace OrvixEngine
