// The text components: GUIText (screen-space text of the legacy GUI layer)
// and TextMesh (text drawn as a mesh in the scene). Main thread.
#pragma once

#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/GUIElement.h"

#include <cstdint>

namespace OrvixEngine
{
struct Material;

// A legacy GUI element, drawn and hit-tested by the GUI layer.
struct GUIText : GUIElement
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
