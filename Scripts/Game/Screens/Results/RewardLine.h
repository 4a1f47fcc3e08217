// One reward line of the reward popups (its object, text and particles) and
// what the bonus and the reward received popups share of them: the key that
// picks a line, the line's text, the fill that shows only the picked line
// and the hide of the shown one. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
struct ParticleSystem;
namespace UI
{
struct Text;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct RewardLine : System::Object
{
    OrvixEngine::GameObject* lineObject;
    OrvixEngine::UI::Text* lineText;
    OrvixEngine::ParticleSystem* lineParticles;

    // The lines by the amounts they name.
    static constexpr std::int32_t kFirstOnly = 0;
    static constexpr std::int32_t kSecondOnly = 1;
    static constexpr std::int32_t kBoth = 2;

    // The line a reward key picks, compared exactly in the order first-only
    // (`CurrencyAId`), second-only (`CurrencyBId`), both (`RewardBothText`);
    // -1 for any other key.
    static std::int32_t LineFor(System::String* key);
    // The picked line's text: the message, then per named currency its
    // colour part and its amount part with the name upper-cased; the both
    // line names the second currency first. `names`: first, second.
    static System::String* LineText(std::int32_t line, std::int32_t first, std::int32_t second,
                                    ScriptArray<System::String*>* names);
    // Every line off, then the key's line on with its text. Returns the
    // line filled, or -1 (all stay off).
    static std::int32_t FillLines(ScriptArray<RewardLine*>* lines, System::String* key,
                                  std::int32_t first, std::int32_t second,
                                  ScriptArray<System::String*>* names);
    // The shown line's particles stopped and its object off.
    static void HideLine(ScriptArray<RewardLine*>* lines, std::int32_t shownLine);
};
} // namespace Kelvandor
