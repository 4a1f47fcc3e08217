// OrvixEngine.TextGenerator and TextGenerationSettings: members and
// registration.
#include "Scripts/OrvixEngine/TextGenerator.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

#include <algorithm>

using OrvixEngine::Color;
using OrvixEngine::Font;
using OrvixEngine::FontStyle;
using OrvixEngine::Mathf;
using OrvixEngine::Rect;
using OrvixEngine::TextAnchor;
using OrvixEngine::TextGenerationSettings;
using OrvixEngine::TextGenerator;
using OrvixEngine::UICharInfo;
using OrvixEngine::UILineInfo;
using OrvixEngine::UIVertex;
using OrvixEngine::Vector2;
using System::String;
using System::Collections::Generic::List;

namespace
{
// The generator passed as first argument tells the engine which object's results to work on, so
// the getters below describe the text that generator populated last.
ScriptBinding<void(TextGenerator*)> s_TextGeneratorInit("OrvixEngine.TextGenerator::Init()");
ScriptBinding<void(TextGenerator*)> s_TextGeneratorDispose("OrvixEngine.TextGenerator::Dispose_cpp()");
// Booleans cross as 0 or 1.
ScriptBinding<std::int32_t(TextGenerator*, String*, Font*, Color*, std::int32_t, float, float, FontStyle,
                           std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t, TextAnchor, float, float, float, float, std::int32_t)>
    s_TextGeneratorPopulate(
        "OrvixEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(OrvixEngine.TextGenerator,System.String,"
        "OrvixEngine.Font,OrvixEngine.Color&,System.Int32,System.Single,System.Single,OrvixEngine.FontStyle,"
        "System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,System.Int32,System.Boolean,"
        "OrvixEngine.TextAnchor,System.Single,System.Single,System.Single,System.Single,System.Boolean)");
ScriptBinding<void(TextGenerator*, Rect*)> s_TextGeneratorGetRectExtents(
    "OrvixEngine.TextGenerator::INTERNAL_get_rectExtents(OrvixEngine.Rect&)");
ScriptBinding<std::int32_t(TextGenerator*)> s_TextGeneratorGetVertexCount(
    "OrvixEngine.TextGenerator::get_vertexCount()");
ScriptBinding<std::int32_t(TextGenerator*)> s_TextGeneratorGetCharacterCount(
    "OrvixEngine.TextGenerator::get_characterCount()");
ScriptBinding<std::int32_t(TextGenerator*)> s_TextGeneratorGetLineCount("OrvixEngine.TextGenerator::get_lineCount()");
ScriptBinding<std::int32_t(TextGenerator*)> s_TextGeneratorGetFontSizeUsedForBestFit(
    "OrvixEngine.TextGenerator::get_fontSizeUsedForBestFit()");
// The three list getters are declared with System.Object in the engine's signature, so the
// compiler accepts any object here; the typed wrappers GetVertices, GetCharacters and GetLines
// make sure that the right kind of list arrives.
ScriptBinding<void(TextGenerator*, System::Object*)> s_TextGeneratorGetVertices(
    "OrvixEngine.TextGenerator::GetVerticesInternal(System.Object)");
ScriptBinding<void(TextGenerator*, System::Object*)> s_TextGeneratorGetCharacters(
    "OrvixEngine.TextGenerator::GetCharactersInternal(System.Object)");
ScriptBinding<void(TextGenerator*, System::Object*)> s_TextGeneratorGetLines(
    "OrvixEngine.TextGenerator::GetLinesInternal(System.Object)");
ScriptBinding<ScriptArray<UIVertex>*(TextGenerator*)> s_TextGeneratorGetVerticesArray(
    "OrvixEngine.TextGenerator::GetVerticesArray()");
ScriptBinding<ScriptArray<UICharInfo>*(TextGenerator*)> s_TextGeneratorGetCharactersArray(
    "OrvixEngine.TextGenerator::GetCharactersArray()");
ScriptBinding<ScriptArray<UILineInfo>*(TextGenerator*)> s_TextGeneratorGetLinesArray(
    "OrvixEngine.TextGenerator::GetLinesArray()");

std::int32_t TextGeneratorFlag(bool value)
{
    return value ? 1 : 0;
}
} // namespace

// --- TextGenerationSettings ------------------------------------------------------------

bool TextGenerationSettings::CompareColors(Color left, Color right)
{
    // Channels are compared with a tolerance, so a rounding difference in a colour does not count
    // as a change and does not force the text to be generated again.
    return Mathf::Approximately(left.r, right.r) && Mathf::Approximately(left.g, right.g) &&
           Mathf::Approximately(left.b, right.b) && Mathf::Approximately(left.a, right.a);
}

bool TextGenerationSettings::CompareVector2(Vector2 left, Vector2 right)
{
    return Mathf::Approximately(left.x, right.x) && Mathf::Approximately(left.y, right.y);
}

// Decides whether Populate may reuse its last result. Floating-point values are compared
// approximately, integers, flags and enums exactly, and the font through Object's own equality
// operator. A field that should trigger new generation when it changes has to take part in this
// comparison.
bool TextGenerationSettings::Equals(TextGenerationSettings other)
{
    return CompareColors(color, other.color) && fontSize == other.fontSize &&
           resizeTextMinSize == other.resizeTextMinSize && resizeTextMaxSize == other.resizeTextMaxSize &&
           Mathf::Approximately(scaleFactor, other.scaleFactor) &&
           Mathf::Approximately(lineSpacing, other.lineSpacing) && fontStyle == other.fontStyle &&
           richText == other.richText && textAnchor == other.textAnchor &&
           resizeTextForBestFit == other.resizeTextForBestFit && updateBounds == other.updateBounds &&
           horizontalOverflow == other.horizontalOverflow && verticalOverflow == other.verticalOverflow &&
           CompareVector2(generationExtents, other.generationExtents) && CompareVector2(pivot, other.pivot) &&
           OrvixEngine::Object::op_Equality(font, other.font);
}

// --- TextGenerator ---------------------------------------------------------------------

void TextGenerator::Ctor()
{
    // Room for 50 characters, which the other constructor turns into 204 vertices and 51 character
    // records.
    Ctor(50);
}

void TextGenerator::Ctor(std::int32_t initialCapacity)
{
    // Four vertices per character, with one character's worth to spare: a capacity of 50 gives (50
    // + 1) * 4 = 204. The sizes are starting capacities, not limits on the text.
    m_Verts = ScriptNew<List<UIVertex>>((initialCapacity + 1) * 4);
    m_Characters = ScriptNew<List<UICharInfo>>(initialCapacity + 1);
    m_Lines = ScriptNew<List<UILineInfo>>(20);
    Init();
}

void TextGenerator::Init()
{
    s_TextGeneratorInit(this);
}

// Reached from Dispose and, through it, from the finaliser, so both ways of letting go of a
// generator release the engine side by the same call.
void TextGenerator::Dispose_cpp()
{
    s_TextGeneratorDispose(this);
}

void TextGenerator::Dispose()
{
    Dispose_cpp();
}

void TextGenerator::Finalize_Impl()
{
    // Through the disposable interface; the base finaliser runs even when the
    // release raises, and the exception goes on afterwards.
    try
    {
        ScriptCast<System::IDisposable>(this)->Dispose();
    }
    catch (...)
    {
        System::Object::Finalize_Impl();
        throw;
    }
    System::Object::Finalize_Impl();
}

// Generates the text unless the previous call had an equal string and equal settings, in which
// case the stored outcome is returned, a failed one included, without asking the engine again.
bool TextGenerator::Populate(String* str, TextGenerationSettings settings)
{
    // m_HasGenerated is tested first because a new generator has no earlier input: a null string
    // with default settings could otherwise match the empty fields and return an outcome that no
    // generation produced.
    if (m_HasGenerated && String::Equals(str, m_LastString) && settings.Equals(m_LastSettings))
        return m_LastValid;
    return PopulateAlways(str, settings);
}

// Runs the engine's generator without looking at the cache, then stores the outcome for Populate
// to return on a repeat. The results stay on the engine side until one of the getters fetches
// them.
bool TextGenerator::PopulateAlways(String* str, TextGenerationSettings settings)
{
    m_LastString = str;
    m_HasGenerated = true;
    // Marks the three lists as out of date without touching them; get_verts, get_characters and
    // get_lines each fetch again on their next call. Without this they would go on returning the
    // previous text's data.
    m_CachedVerts = false;
    m_CachedCharacters = false;
    m_CachedLines = false;
    // Kept before validation, so the same input hits the cache next time
    // even when validation changed it.
    m_LastSettings = settings;
    TextGenerationSettings validated = ValidatedSettings(settings);
    // The binding takes the colour by pointer, so it needs a variable that lives through the call.
    Color color = validated.color;
    // The arguments follow the order of the signature string. Vertical overflow goes before
    // horizontal, and as both are plain integers, swapping them would still compile. The flags
    // also cross as integers, so the same care applies to them.
    m_LastValid =
        s_TextGeneratorPopulate(
            this, str, validated.font, &color, validated.fontSize, validated.scaleFactor, validated.lineSpacing,
            validated.fontStyle, TextGeneratorFlag(validated.richText),
            TextGeneratorFlag(validated.resizeTextForBestFit), validated.resizeTextMinSize,
            validated.resizeTextMaxSize, validated.verticalOverflow, validated.horizontalOverflow,
            TextGeneratorFlag(validated.updateBounds), validated.textAnchor, validated.generationExtents.x,
            validated.generationExtents.y, validated.pivot.x, validated.pivot.y,
            TextGeneratorFlag(validated.generateOutOfBounds)) != 0;
    return m_LastValid;
}

// Returns the settings unchanged for a dynamic font, and otherwise with the overrides such a font
// is needed for taken out. The parameter is a copy, so the settings kept by PopulateAlways are not
// altered. Warnings are logged when text is really generated, so a repeat answered from the cache
// logs nothing.
TextGenerationSettings TextGenerator::ValidatedSettings(TextGenerationSettings settings)
{
    // The font is tested before get_dynamic is called on it; a missing font falls through and is
    // treated like one that is not dynamic.
    if (OrvixEngine::Object::op_Implicit(settings.font) && settings.font->get_dynamic())
        return settings;
    // Size 14 with normal style logs one warning and becomes size 0, while size 0 with normal
    // style passes silently. Size and style are reset together, even if just one of them was set.
    if (settings.fontSize != 0 || settings.fontStyle != FontStyle::Normal)
    {
        Debug::LogWarning(ORVIX_STR("Font size and style overrides are only supported for dynamic fonts."));
        settings.fontSize = 0;
        settings.fontStyle = FontStyle::Normal;
    }
    if (settings.resizeTextForBestFit)
    {
        Debug::LogWarning(ORVIX_STR("BestFit is only supported for dynamic fonts."));
        settings.resizeTextForBestFit = false;
    }
    return settings;
}

// Measures by generating: the extents are those of the text just populated. This replaces the
// generator's current results, so a later get_verts returns the measured layout and not an earlier
// one. Asking again with equal input is answered from the cache.
float TextGenerator::GetPreferredWidth(String* str, TextGenerationSettings settings)
{
    // These changes are made to the method's own copy of the settings; updateBounds is switched on
    // because the width is read from the extents afterwards.
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    Populate(str, settings);
    return get_rectExtents().width;
}

float TextGenerator::GetPreferredHeight(String* str, TextGenerationSettings settings)
{
    // Unlike in GetPreferredWidth, horizontalOverflow stays as the caller set it. If that differs
    // from the 1 used there, measuring width and then height generates the text twice.
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    Populate(str, settings);
    return get_rectExtents().height;
}

Rect TextGenerator::get_rectExtents()
{
    Rect extents{};
    s_TextGeneratorGetRectExtents(this, &extents);
    return extents;
}

std::int32_t TextGenerator::get_vertexCount()
{
    return s_TextGeneratorGetVertexCount(this);
}

std::int32_t TextGenerator::get_characterCount()
{
    return s_TextGeneratorGetCharacterCount(this);
}

// Derived from the vertex count at four vertices per character, leaving out one group of four.
// With 24 vertices, (24 - 4) / 4 gives 5, and a string of 3 characters limits that to 3. With no
// vertices the division gives -1, which is raised to 0.
std::int32_t TextGenerator::get_characterCountVisible()
{
    // Also keeps the length below from being read through a null string.
    if (String::IsNullOrEmpty(m_LastString))
        return 0;
    return std::min(m_LastString->get_Length(), std::max(0, (get_vertexCount() - 4) / 4));
}

std::int32_t TextGenerator::get_lineCount()
{
    return s_TextGeneratorGetLineCount(this);
}

std::int32_t TextGenerator::get_fontSizeUsedForBestFit()
{
    return s_TextGeneratorGetFontSizeUsedForBestFit(this);
}

// Fetches the vertices on the first call after a generation and returns the same list object each
// time, so a list kept by a caller changes when a later text is fetched. GetVertices fills a list
// of the caller's own instead.
List<UIVertex>* TextGenerator::get_verts()
{
    if (!m_CachedVerts)
    {
        GetVertices(m_Verts);
        // Set after the fetch, so that if the fetch raises, the next call tries again. The
        // characters and lines below follow the same order.
        m_CachedVerts = true;
    }
    return m_Verts;
}

List<UICharInfo>* TextGenerator::get_characters()
{
    if (!m_CachedCharacters)
    {
        GetCharacters(m_Characters);
        m_CachedCharacters = true;
    }
    return m_Characters;
}

List<UILineInfo>* TextGenerator::get_lines()
{
    if (!m_CachedLines)
    {
        GetLines(m_Lines);
        m_CachedLines = true;
    }
    return m_Lines;
}

void TextGenerator::GetVertices(List<UIVertex>* vertices)
{
    s_TextGeneratorGetVertices(this, vertices);
}

void TextGenerator::GetCharacters(List<UICharInfo>* characters)
{
    s_TextGeneratorGetCharacters(this, characters);
}

void TextGenerator::GetLines(List<UILineInfo>* lines)
{
    s_TextGeneratorGetLines(this, lines);
}

// The array forms go to the engine on each call and neither use nor update the cached lists.
ScriptArray<UIVertex>* TextGenerator::GetVerticesArray()
{
    return s_TextGeneratorGetVerticesArray(this);
}

ScriptArray<UICharInfo>* TextGenerator::GetCharactersArray()
{
    return s_TextGeneratorGetCharactersArray(this);
}

ScriptArray<UILineInfo>* TextGenerator::GetLinesArray()
{
    return s_TextGeneratorGetLinesArray(this);
}

namespace
{
// Shared by the three registrations below, so that they name the same image.
constexpr const char* kTextGeneratorImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::TextAnchor, kTextGeneratorImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
                      LowerCenter, LowerRight);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::TextGenerationSettings, kTextGeneratorImage, "OrvixEngine")
{
    using S = OrvixEngine::TextGenerationSettings;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_FIELDS(font, color, fontSize, lineSpacing, richText, scaleFactor, fontStyle, textAnchor,
                 resizeTextForBestFit, resizeTextMinSize, resizeTextMaxSize, updateBounds, verticalOverflow,
                 horizontalOverflow, generationExtents, pivot, generateOutOfBounds);
    builder.Method<&S::CompareColors>("CompareColors", kScriptMethodPrivate);
    builder.Method<&S::CompareVector2>("CompareVector2", kScriptMethodPrivate);
    ORVIX_METHODS(Equals);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::TextGenerator, kTextGeneratorImage, "OrvixEngine")
{
    using G = OrvixEngine::TextGenerator;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // The finaliser casts the generator to IDisposable before releasing it, so it relies on this
    // entry.
    builder.Interface<System::IDisposable>();
    ORVIX_PRIVATE_FIELDS(m_Ptr, m_LastString, m_LastSettings, m_HasGenerated, m_LastValid, m_Verts, m_Characters,
                         m_Lines, m_CachedVerts, m_CachedCharacters, m_CachedLines);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(std::int32_t);
    // Init and Dispose_cpp are registered one by one rather than through the list macros, because
    // they are marked private.
    BindingMethod<&G::Init>(builder, "Init", kScriptMethodPrivate);
    BindingMethod<&G::Dispose_cpp>(builder, "Dispose_cpp", kScriptMethodPrivate);
    ORVIX_METHODS(Dispose);
    ORVIX_OVERRIDES(Finalize);
    ORVIX_METHODS(Invalidate, Populate);
    builder.Method<&G::PopulateAlways>("PopulateAlways", kScriptMethodPrivate);
    ORVIX_METHODS(GetPreferredWidth, GetPreferredHeight, get_rectExtents);
    ORVIX_BINDING_METHODS(get_vertexCount, get_characterCount);
    ORVIX_METHODS(get_characterCountVisible);
    ORVIX_BINDING_METHODS(get_lineCount, get_fontSizeUsedForBestFit);
    // These are ordinary methods: the first three add caching, and the other three call bindings
    // whose names end in Internal.
    ORVIX_METHODS(get_verts, get_characters, get_lines, GetVertices, GetCharacters, GetLines);
    ORVIX_BINDING_METHODS(GetVerticesArray, GetCharactersArray, GetLinesArray);
    builder.Method<&G::ValidatedSettings>("ValidatedSettings", kScriptMethodPrivate);
}
} // namespace
