/*
 * Measures text widths by putting characters into a live text mesh and reading its renderer's
 * bounds. The constructor primes a width table, which MeasureWidth extends with each new character
 * it meets. Measuring borrows the mesh's text and puts it back afterwards.
 */
#include "Scripts/Game/Utility/Tools/TextMeshMeasurer.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Bounds.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/TextComponents.h"

namespace Kelvandor
{
namespace
{
// A space alone has empty bounds: its width comes from one between two a's.
constexpr const char* kFirstProbe = "a";
constexpr const char* kSecondProbe = "a a";
} // namespace

void TextMeshMeasurer::Ctor(OrvixEngine::TextMesh* mesh)
{
    textMesh = ScriptNullCheck(mesh);
    // The renderer must sit on the mesh's own object; if there is none, the constructor already
    // raises, through PrimeWidths.
    textRenderer = mesh->get_gameObject()->GetComponent<OrvixEngine::Renderer>();
    charWidths = ScriptNew<System::Collections::Hashtable>();
    // Must come last, as it uses all three fields set above.
    PrimeWidths();
}

// Relies on the bounds already reflecting the text that was just set.
float TextMeshMeasurer::ShownWidth()
{
    return ScriptNullCheck(textRenderer)->get_bounds().get_size().x;
}

void TextMeshMeasurer::PrimeWidths()
{
    System::String* saved = textMesh->get_text();
    textMesh->set_text(ScriptStringNew(kFirstProbe));
    const float a = ShownWidth();
    textMesh->set_text(ScriptStringNew(kSecondProbe));
    const float b = ShownWidth();
    // With "a" 0.5 wide and "a a" 1.3, the space is 1.3 - 2 * 0.5 = 0.3. Add raises on a present
    // key, so priming runs once per table.
    charWidths->Add(ScriptBoxValue(char16_t{32}), ScriptBoxValue(b - 2.0f * a));
    charWidths->Add(ScriptBoxValue(char16_t{97}), ScriptBoxValue(a));
    textMesh->set_text(saved);
}

// Sums single-character widths; empty text gives 0. Stored widths belong to the mesh's style when
// they were measured, and nothing here drops them.
float TextMeshMeasurer::MeasureWidth(System::String* text)
{
    ScriptNullCheck(text);
    System::String* saved = textMesh->get_text();
    float total = 0.0f;
    for (std::int32_t i = 0; i < text->get_Length(); ++i)
    {
        const char16_t c = text->get_Chars(i);
        // Boxed characters compare by value, so a fresh box finds the stored width. The key must
        // stay a char16_t: a boxed integer would not match.
        System::Object* key = ScriptBoxValue(c);
        float width = 0.0f;
        if (charWidths->Contains(key))
        {
            width = ScriptUnbox<float>(charWidths->get_Item(key));
        }
        else
        {
            textMesh->set_text(ScriptStringNewUTF16(&c, 1));
            width = ShownWidth();
            charWidths->Add(key, ScriptBoxValue(width));
        }
        total += width;
    }
    textMesh->set_text(saved);
    return total;
}

float TextMeshMeasurer::MeasureCurrentWidth()
{
    return MeasureWidth(textMesh->get_text());
}

float TextMeshMeasurer::GetHeight()
{
    // Unlike MeasureWidth, this reads the text now shown, as a whole and without the table.
    return ScriptNullCheck(textRenderer)->get_bounds().get_size().y;
}

namespace
{
ORVIX_SCRIPT_CLASS(TextMeshMeasurer, kGameImage, kGameNamespace)
{
    ORVIX_PRIVATE_FIELDS(charWidths, textMesh, textRenderer);
    ORVIX_CONSTRUCTOR(OrvixEngine::TextMesh*);
    ORVIX_METHODS(PrimeWidths, MeasureWidth, MeasureCurrentWidth, GetHeight);
}
} // namespace
} // namespace Kelvandor
