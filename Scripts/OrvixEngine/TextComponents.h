// The text components: GUIText (screen-space text of the legacy GUI layer)
// and TextMesh (text drawn as a mesh in the scene). Main thread.
#pragma once

#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Component.h"

#include <cstdint>

namespace OrvixEngine
{
struct Material;

// Its base is Behaviour here; the legacy GUI element class it belongs under
// is registered by the GUI layer's API.
struct GUIText : Behaviour
{
    void set_text(System::String* value);
    // The font's material, or the built-in font material.
    Material* get_material();
    void set_fontSize(std::int32_t value);
    void set_color(Color value);
};

struct TextMesh : Component
{
    System::String* get_text();
    void set_text(System::String* value);
    Color get_color();
    void set_color(Color value);
};
} // namespace OrvixEngine
