// Recording stand-ins for the native text bodies.
#include "tests/Scripts/OrvixEngine/Support/TextRecordingBodies.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/TextGenerator.h"

#include <memory>
#include <vector>

namespace
{
using OrvixEngine::Color;
using OrvixEngine::Font;
using OrvixEngine::FontStyle;
using OrvixEngine::Rect;
using OrvixEngine::TextAnchor;
using OrvixEngine::TextGenerator;
using OrvixEngine::UICharInfo;
using OrvixEngine::UILineInfo;
using OrvixEngine::UIVertex;
using System::String;
using System::Collections::Generic::List;

// Stands in for the native side of TextGenerator and Font, producing predictable numbers from the
// text's length instead of a real layout. RegisterTextRecordingBodies clears the recording and
// binds the bodies to their call names, so it has to run before the script calls that should reach
// them. Init hangs a RecordedTextLayout on the generator, Populate fills it, the getters and list
// fills read it back, and Dispose frees it. Calls are counted in s_Recording, through which a test
// can also dictate the vertex count.
struct RecordedFont
{
    bool dynamic = false;
};

TextRecording s_Recording;
// Fonts live for the whole program: their wrappers may outlive a test.
std::vector<std::unique_ptr<RecordedFont>> s_Fonts;
// Registration does not reset this, so fonts made by different tests keep distinct IDs: 2000000,
// then 2000001 and so on.
std::int32_t s_NextFontID = 2000000;

// Shared lookup for the bodies that need a layout. A generator that is null, not yet initialised
// or already disposed raises a script exception here, so the callers do no checks of their own.
RecordedTextLayout& LayoutOf(TextGenerator* generator)
{
    if (generator == nullptr || generator->m_Ptr == nullptr)
        ScriptRaise<System::NullReferenceException>("GetRef");
    return *static_cast<RecordedTextLayout*>(generator->m_Ptr);
}

// The generator holds the layout through a raw pointer until DisposeBody deletes it.
void InitBody(TextGenerator* self)
{
    ++s_Recording.inits;
    self->m_Ptr = new RecordedTextLayout();
}

void DisposeBody(TextGenerator* self)
{
    // A repeated dispose leaves before the counter, so releases counts freed layouts rather than
    // calls.
    if (self->m_Ptr == nullptr)
        return;
    ++s_Recording.releases;
    delete static_cast<RecordedTextLayout*>(self->m_Ptr);
    // Clearing the pointer makes later getters raise in LayoutOf instead of reading freed memory.
    self->m_Ptr = nullptr;
}

// Only the text, font size, style, best-fit and out-of-bounds arguments are recorded. The result
// is 1 on success and 0 without a font.
std::int32_t PopulateBody(TextGenerator* self, String* text, Font* font, Color* color, std::int32_t fontSize,
                          float scaleFactor, float lineSpacing, FontStyle style, std::int32_t richText,
                          std::int32_t bestFit, std::int32_t minSize, std::int32_t maxSize, std::int32_t verticalOverflow,
                          std::int32_t horizontalOverflow, std::int32_t updateBounds, TextAnchor anchor, float extentsX,
                          float extentsY, float pivotX, float pivotY, std::int32_t generateOutOfBounds)
{
    RecordedTextLayout& layout = LayoutOf(self);
    ++s_Recording.populates;
    // The attempt has been counted by now, but the layout keeps the values of the previous
    // populate.
    if (font == nullptr)
        return 0;
    layout.text = text != nullptr ? ScriptStringToUTF8(text) : std::string();
    layout.fontSize = fontSize;
    layout.fontStyle = style;
    layout.bestFit = bestFit != 0;
    layout.generateOutOfBounds = generateOutOfBounds != 0;
    // This is the UTF-8 byte count, so a character outside ASCII counts more than once.
    const auto characters = static_cast<std::int32_t>(layout.text.size());
    // A negative nextVertexCount selects the formula: "abc" gives 3 * 4 + 4 = 16. Zero is a real
    // override and yields no vertices.
    layout.vertexCount = s_Recording.nextVertexCount >= 0 ? s_Recording.nextVertexCount : characters * 4 + 4;
    layout.lineCount = 1;
    layout.width = 10.0f * static_cast<float>(characters);
    layout.height = 20.0f;
    return 1;
}

void RectExtentsBody(TextGenerator* self, Rect* out)
{
    const RecordedTextLayout& layout = LayoutOf(self);
    *out = Rect{0.0f, 0.0f, layout.width, layout.height};
}

std::int32_t VertexCountBody(TextGenerator* self)
{
    return LayoutOf(self).vertexCount;
}

std::int32_t CharacterCountBody(TextGenerator* self)
{
    // One more than the text's bytes: "abc" gives 4, matching the 16 vertices of the formula at
    // four each. An overridden vertex count does not change it.
    return static_cast<std::int32_t>(LayoutOf(self).text.size()) + 1;
}

std::int32_t LineCountBody(TextGenerator* self)
{
    return LayoutOf(self).lineCount;
}

// Gives back the requested size even when best fit was asked for.
std::int32_t FontSizeUsedBody(TextGenerator* self)
{
    return LayoutOf(self).fontSize;
}

// Replaces the list's contents with count value-initialised records. The cast is unchecked, so T
// has to be the element type of the list passed in.
template <class T> void FillList(System::Object* list, std::int32_t count)
{
    if (list == nullptr)
        ScriptRaise<System::ArgumentException>("The results list cannot be null");
    auto* typed = static_cast<List<T>*>(list);
    typed->Clear();
    for (std::int32_t i = 0; i < count; ++i)
    {
        T record{};
        typed->Add(record);
    }
}

// The layout is looked up before counting, so a generator without one adds nothing to vertexFills.
// A null list is counted first and raises afterwards in FillList.
void VerticesBody(TextGenerator* self, System::Object* list)
{
    const std::int32_t count = LayoutOf(self).vertexCount;
    ++s_Recording.vertexFills;
    FillList<UIVertex>(list, count);
}

void CharactersBody(TextGenerator* self, System::Object* list)
{
    const std::int32_t count = CharacterCountBody(self);
    ++s_Recording.characterFills;
    FillList<UICharInfo>(list, count);
}

void LinesBody(TextGenerator* self, System::Object* list)
{
    const std::int32_t count = LayoutOf(self).lineCount;
    ++s_Recording.lineFills;
    FillList<UILineInfo>(list, count);
}

// The array variants return a new array per call and leave the fill counters alone.
ScriptArray<UIVertex>* VerticesArrayBody(TextGenerator* self)
{
    return ScriptArrayNew<UIVertex>(LayoutOf(self).vertexCount);
}

ScriptArray<UICharInfo>* CharactersArrayBody(TextGenerator* self)
{
    return ScriptArrayNew<UICharInfo>(CharacterCountBody(self));
}

ScriptArray<UILineInfo>* LinesArrayBody(TextGenerator* self)
{
    return ScriptArrayNew<UILineInfo>(LayoutOf(self).lineCount);
}

// Each record is allocated separately, so the pointer stored in the font stays valid when s_Fonts
// grows.
void ConnectFont(Font* self, bool dynamic)
{
    s_Fonts.push_back(std::make_unique<RecordedFont>());
    s_Fonts.back()->dynamic = dynamic;
    self->m_CachedPtr = s_Fonts.back().get();
    self->m_InstanceID = s_NextFontID++;
}

void CreateFontBody(Font* self, String* name)
{
    ConnectFont(self, false);
}

void CreateDynamicFontBody(Font* self, ScriptArray<String*>* names, std::int32_t size)
{
    ConnectFont(self, true);
}

// A font that was never connected to a record raises instead of reporting false.
std::int32_t FontDynamicBody(Font* self)
{
    if (self == nullptr || self->m_CachedPtr == nullptr)
        ScriptRaise<System::NullReferenceException>("");
    return static_cast<RecordedFont*>(self->m_CachedPtr)->dynamic ? 1 : 0;
}

// The cast to const void* drops the signature, so the compiler cannot check that a body's
// parameters fit the call it is registered for.
void Register(const char* name, const void* body)
{
    RegisterInternalCall(name, body);
}
} // namespace

void RegisterTextRecordingBodies()
{
    // Resets the counters and any vertex override left by an earlier test. The font records stay.
    s_Recording = TextRecording();
    Register("OrvixEngine.TextGenerator::Init", reinterpret_cast<const void*>(&InitBody));
    Register("OrvixEngine.TextGenerator::Dispose_cpp", reinterpret_cast<const void*>(&DisposeBody));
    Register("OrvixEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp",
             reinterpret_cast<const void*>(&PopulateBody));
    Register("OrvixEngine.TextGenerator::INTERNAL_get_rectExtents", reinterpret_cast<const void*>(&RectExtentsBody));
    Register("OrvixEngine.TextGenerator::get_vertexCount", reinterpret_cast<const void*>(&VertexCountBody));
    Register("OrvixEngine.TextGenerator::get_characterCount", reinterpret_cast<const void*>(&CharacterCountBody));
    Register("OrvixEngine.TextGenerator::get_lineCount", reinterpret_cast<const void*>(&LineCountBody));
    Register("OrvixEngine.TextGenerator::get_fontSizeUsedForBestFit", reinterpret_cast<const void*>(&FontSizeUsedBody));
    Register("OrvixEngine.TextGenerator::GetVerticesInternal", reinterpret_cast<const void*>(&VerticesBody));
    Register("OrvixEngine.TextGenerator::GetCharactersInternal", reinterpret_cast<const void*>(&CharactersBody));
    Register("OrvixEngine.TextGenerator::GetLinesInternal", reinterpret_cast<const void*>(&LinesBody));
    Register("OrvixEngine.TextGenerator::GetVerticesArray", reinterpret_cast<const void*>(&VerticesArrayBody));
    Register("OrvixEngine.TextGenerator::GetCharactersArray", reinterpret_cast<const void*>(&CharactersArrayBody));
    Register("OrvixEngine.TextGenerator::GetLinesArray", reinterpret_cast<const void*>(&LinesArrayBody));
    Register("OrvixEngine.Font::Internal_CreateFont", reinterpret_cast<const void*>(&CreateFontBody));
    Register("OrvixEngine.Font::Internal_CreateDynamicFont", reinterpret_cast<const void*>(&CreateDynamicFontBody));
    Register("OrvixEngine.Font::get_dynamic", reinterpret_cast<const void*>(&FontDynamicBody));
}

// Refers to the live recording, so later calls show through it, and a new registration resets the
// same object.
TextRecording& GetTextRecording()
{
    return s_Recording;
}

// Expects a generator's m_Ptr. The result is invalid once that generator is disposed, so read it
// before then.
const RecordedTextLayout* RecordedLayoutOf(void* handle)
{
    return static_cast<const RecordedTextLayout*>(handle);
}

// Goes through the script-side Font rather than ConnectFont, so the bodies must be registered
// first.
Font* NewRecordedFont(bool dynamic)
{
    if (dynamic)
        return Font::CreateDynamicFontFromOSFont(ScriptStringNew("Helvetica"), 16);
    return ScriptNew<Font>();
}
