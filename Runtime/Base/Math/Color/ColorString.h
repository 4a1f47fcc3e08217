// Colour text as written in rich-text markup: "#RGB", "#RGBA", "#RRGGBB",
// "#RRGGBBAA" or one of 22 colour names (ASCII case ignored).
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"

#include <string_view>

// Sets out to white opaque first; it keeps that value when the text is not a
// colour, and false is returned. Nothing is reported.
bool ParseColorString(std::string_view text, ColorRGBA32& out);
