// The stand-ins the text editor and text field tests still put behind the
// engine's bodies, each for a value this program has no real way to reach:
// drawing that records the text it was given (the real drawing shows only in
// pixels, which need the in-process player), the composition text (nothing on
// this platform fills the input system's composition string, and it has no
// setter) and the platform code (a compile-time constant, the phone player's;
// the desktop path needs another).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DrawnText
{
    std::string text;
    bool withSelection = false;
    std::int32_t first = 0;
    std::int32_t last = 0;
    bool asComposition = false;
};

struct TextFakes
{
    std::vector<DrawnText> drawn;
    std::string composition;
    std::int32_t platform = 8;
};
TextFakes& Fakes();
// Registers the stand-ins (once) and clears what they recorded.
void InstallTextFakes();
