// Stand-ins the text editor and text field tests put behind the engine's
// bodies in their own program, where nothing else calls them: monospaced
// text metrics (10 px a character, 20 px a line, lines split at line
// feeds), drawing that records the text it was given, the composition
// text, the platform code, a font with every glyph but one, and an
// on-screen keyboard that records how it was opened, and the input system's
// text-field flag.
#pragma once

#include "Scripts/OrvixEngine/IMGUI/GUI.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr float kFakeCharWidth = 10.0f;
constexpr float kFakeLineHeight = 20.0f;
// The one printable character the stand-in font has no glyph for (nor has
// it one for character 0).
constexpr char16_t kNoGlyph = 0xE000;

struct DrawnText
{
    std::string text;
    bool withSelection = false;
    std::int32_t first = 0;
    std::int32_t last = 0;
    bool asComposition = false;
};

struct OpenedKeyboard
{
    std::string text;
    std::int32_t type = 0;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
};

struct TextFakes
{
    std::vector<DrawnText> drawn;
    std::string composition;
    OrvixEngine::Vector2 compositionCursor{};
    std::int32_t platform = 8;
    std::vector<OpenedKeyboard> opened;
    std::string keyboardText;
    bool keyboardDone = false;
    // Each value the GUI gave the input system's text-field flag.
    std::vector<bool> textFieldInput;
};
TextFakes& Fakes();
// Registers the stand-ins (once) and clears what they recorded.
void InstallTextFakes();
