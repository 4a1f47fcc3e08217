// The text API's native bodies, resolved by their registered names and called
// with managed wrappers over fonts, text meshes and GUI texts made here, the
// way the managed text API calls them.
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/TextGenerator.h"
#include "Scripts/OrvixEngine/UIVertex.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace
{
using TextRenderingPrivate::Font;
using ScriptObject = ScriptingObjectPtr;
template <class T> using ScriptList = System::Collections::Generic::List<T>;


// Looks a body up by its full registered name and casts it to F. Nothing checks the cast, so F
// must match the native signature exactly. A missing name only records a failure and still returns
// null, so a caller that goes on to call it would crash.
template <class F> F TextBody(const char* name)
{
    void* body = const_cast<void*>(ResolveInternalCall(name));
    EXPECT_NE(body, nullptr) << name;
    return reinterpret_cast<F>(body);
}

// The managed exception a call raised as "Type: message", "" for none.
template <class F> std::string Raised(F&& call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& exception)
    {
        // Only the managed exception wrapper is turned into text; another kind of C++ exception
        // passes through and fails the test.
        return exception.what();
    }
    return "";
}

using PopulateBody = std::int32_t (*)(ScriptObject, System::String*, ScriptObject, const ColorRGBAf*, std::int32_t,
                                      float, float, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, float,
                                      float, float, float, std::int32_t);
using GeneratorBody = void (*)(ScriptObject);
using CountBody = std::int32_t (*)(ScriptObject);
using ListBody = void (*)(ScriptObject, ScriptObject);

// Gives each test a recording graphics device, a set-up font class and a list of the native
// objects to destroy afterwards. Tests make objects through MakeFont and MakeObject, which enter
// them in the list, wrap them with Wrapper and reach the bodies through TextBody.
class TextBindingsTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, since the names must be registered before
    // TextBody can resolve them.
    static void SetUpTestSuite() { RegisterScriptBindings(); }
    void SetUp() override
    {
        // The device is set before the font class starts up, and TearDown goes the other way:
        // objects, then the font class, then the device.
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        RecordingGfxDevice::SetTextureCaps(2, false, 4096);
        m_Device.recordUploadPixels = false;
        TextRenderingPrivate::FontClassInitialize();
    }
    void TearDown() override
    {
        // Objects go in reverse order of creation, so a font's material and texture are destroyed
        // before the font. The list holds instance IDs, not pointers, because a test may destroy
        // an object itself; the lookup then finds nothing and the entry is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        {
            if (Object* object = FindObjectInInstanceIDMap(*it))
                DestroyObjectNow(object);
        }
        TextRenderingPrivate::FontClassCleanup();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        // Undoes the texture caps that SetUp put in global state, so they do not reach tests
        // outside this fixture.
        ResetDeviceCaps();
    }
    // Records the object for TearDown and passes it through, so it can wrap a creating call. Null
    // is passed on unrecorded.
    template <class T> T* Keep(T* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    Font* MakeFont()
    {
        Font* font = Keep(TextRenderingPrivate::CreateDynamicFont({"DejaVu Sans"}, 16));
        // The font's texture and default material are objects with their own IDs, so each is
        // recorded separately from the font.
        Keep(font->m_Texture.Get());
        Keep(font->m_DefaultMaterial.Get());
        return font;
    }
    template <class T> T* MakeObject()
    {
        T* object = NewObjectOfClass<T>(kMemBaseObject, kCreateObjectDefault);
        // The ID must be there before Keep, which stores it as the only handle TearDown has on the
        // object.
        object->AllocateInstanceID();
        object->Reset();
        return Keep(object);
    }
    static ScriptObject Wrapper(Object* object) { return GetOrCreateManagedWrapper(object); }

    // Made by the managed constructor, which runs the Init body.
    static ScriptObject NewGenerator()
    {
        auto* generator = ScriptNew<OrvixEngine::TextGenerator>();
        // The bodies find the record in the object's first field.
        EXPECT_EQ(reinterpret_cast<char*>(&generator->m_Ptr) - reinterpret_cast<char*>(generator), 16);
        EXPECT_NE(generator->m_Ptr, nullptr);
        return generator;
    }
    // Runs the populate body with fixed settings, among them size 16 and extents of 300 by 50, so
    // only the generator, text and font vary. The result is 1 after a normal run and 0 when the
    // font is null.
    static std::int32_t Populate(ScriptObject generator, const char* text, ScriptObject font)
    {
        const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
        return TextBody<PopulateBody>("OrvixEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp")(
            generator, ScriptStringNew(text), font, &white, 16, 1.0f, 1.0f, 0, 0, 0, 0, 0, 1, 1, 0, 0, 300.0f, 50.0f,
            0.5f, 0.5f, 0);
    }

    RecordingGfxDevice m_Device;
    std::vector<InstanceID> m_Objects;
};
} // namespace

TEST_F(TextBindingsTest, AllThirtyEightBodiesAreRegisteredUnderTheirFullNames)
{
    const char* const names[] = {
        "OrvixEngine.GUIText::set_text",
        "OrvixEngine.GUIText::get_material",
        "OrvixEngine.GUIText::set_fontSize",
        "OrvixEngine.GUIText::INTERNAL_set_color",
        "OrvixEngine.TextMesh::get_text",
        "OrvixEngine.TextMesh::set_text",
        "OrvixEngine.TextMesh::INTERNAL_get_color",
        "OrvixEngine.TextMesh::INTERNAL_set_color",
        "OrvixEngine.Font::GetOSInstalledFontNames",
        "OrvixEngine.Font::Internal_CreateFont",
        "OrvixEngine.Font::Internal_CreateDynamicFont",
        "OrvixEngine.Font::get_material",
        "OrvixEngine.Font::set_material",
        "OrvixEngine.Font::HasCharacter",
        "OrvixEngine.Font::get_fontNames",
        "OrvixEngine.Font::set_fontNames",
        "OrvixEngine.Font::get_characterInfo",
        "OrvixEngine.Font::set_characterInfo",
        "OrvixEngine.Font::RequestCharactersInTexture",
        "OrvixEngine.Font::GetCharacterInfo",
        "OrvixEngine.Font::get_dynamic",
        "OrvixEngine.Font::get_ascent",
        "OrvixEngine.Font::get_lineHeight",
        "OrvixEngine.Font::get_fontSize",
        "OrvixEngine.TextGenerator::Init",
        "OrvixEngine.TextGenerator::Dispose_cpp",
        "OrvixEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp",
        "OrvixEngine.TextGenerator::INTERNAL_get_rectExtents",
        "OrvixEngine.TextGenerator::get_vertexCount",
        "OrvixEngine.TextGenerator::GetVerticesInternal",
        "OrvixEngine.TextGenerator::GetVerticesArray",
        "OrvixEngine.TextGenerator::get_characterCount",
        "OrvixEngine.TextGenerator::GetCharactersInternal",
        "OrvixEngine.TextGenerator::GetCharactersArray",
        "OrvixEngine.TextGenerator::get_lineCount",
        "OrvixEngine.TextGenerator::GetLinesInternal",
        "OrvixEngine.TextGenerator::GetLinesArray",
        "OrvixEngine.TextGenerator::get_fontSizeUsedForBestFit",
    };
    // Ties the table to the count in the test's name: adding or removing an entry without changing
    // both numbers does not compile. The loop below only resolves the names and calls nothing.
    static_assert(sizeof(names) / sizeof(names[0]) == 38);
    for (const char* name : names)
        EXPECT_NE(ResolveInternalCall(name), nullptr) << name;
}

TEST_F(TextBindingsTest, NullFontPopulationHidesTheCountsButTheListsKeepThePreviousRecords)
{
    ScriptObject font = Wrapper(MakeFont());
    ScriptObject generator = NewGenerator();
    ASSERT_EQ(Populate(generator, "ab", font), 1);
    const auto vertexCount = TextBody<CountBody>("OrvixEngine.TextGenerator::get_vertexCount");
    // The count from the good run is the yardstick for what the list must still hold after the
    // failed one.
    const std::int32_t before = vertexCount(generator);
    ASSERT_GT(before, 0);
    EXPECT_EQ(TextBody<CountBody>("OrvixEngine.TextGenerator::get_lineCount")(generator), 1);

    EXPECT_EQ(Populate(generator, "xyz", nullptr), 0);
    EXPECT_EQ(vertexCount(generator), 0);
    EXPECT_EQ(TextBody<CountBody>("OrvixEngine.TextGenerator::get_characterCount")(generator), 0);
    // The list starts with no capacity, so whatever it holds afterwards came from the generator.
    auto* list = ScriptNew<ScriptList<OrvixEngine::UIVertex>>(0);
    TextBody<ListBody>("OrvixEngine.TextGenerator::GetVerticesInternal")(generator, list);
    // The list body reads the stored records from the "ab" run, even though get_vertexCount has
    // just given 0 for the same generator.
    EXPECT_GE(list->get_Count(), before);
    using ArrayBody = System::Array* (*)(ScriptObject);
    // The array body follows the hidden count instead, so the same generator gives an empty array
    // where the list gave the old records.
    EXPECT_EQ(GetScriptingArrayLength(TextBody<ArrayBody>("OrvixEngine.TextGenerator::GetVerticesArray")(generator)),
              0);
}

TEST_F(TextBindingsTest, ListFillsReuseALongEnoughArrayAndMoveTheVersionOn)
{
    ScriptObject generator = NewGenerator();
    ASSERT_EQ(Populate(generator, "ab", Wrapper(MakeFont())), 1);
    const auto lines = TextBody<ListBody>("OrvixEngine.TextGenerator::GetLinesInternal");
    // A capacity of 8 is more than the single line that "ab" gives, so the fill has no need for a
    // new array.
    auto* list = ScriptNew<ScriptList<OrvixEngine::UILineInfo>>(8);
    ScriptingListFields fields;
    // The fields are pointers into the list object, so reading through them after the call shows
    // its new state. The array and version are copied out first because the call may change them
    // in place.
    ASSERT_TRUE(ScriptingListGetFields(list, fields));
    const ScriptingArrayPtr longArray = *fields.items;
    const std::int32_t version = *fields.version;
    lines(generator, list);
    EXPECT_EQ(*fields.items, longArray);
    EXPECT_EQ(*fields.size, 1);
    // The version goes up by one even though the array is reused; managed enumerators compare it
    // to notice that the list changed under them.
    EXPECT_EQ(*fields.version, version + 1);

    // With capacity 0 the fill must bring in a new array, and it is exactly as long as the
    // contents, with no spare room.
    auto* shortList = ScriptNew<ScriptList<OrvixEngine::UICharInfo>>(0);
    TextBody<ListBody>("OrvixEngine.TextGenerator::GetCharactersInternal")(generator, shortList);
    ScriptingListFields shortFields;
    ASSERT_TRUE(ScriptingListGetFields(shortList, shortFields));
    EXPECT_EQ(GetScriptingArrayLength(*shortFields.items), *shortFields.size);
    EXPECT_EQ(*shortFields.size, 3) << "two characters and the end";
}

TEST_F(TextBindingsTest, DisposedGeneratorRaisesGetRefAfterTheNullListCheck)
{
    ScriptObject generator = NewGenerator();
    TextBody<GeneratorBody>("OrvixEngine.TextGenerator::Dispose_cpp")(generator);
    // Disposing clears the pointer in the managed object, and the null is what the later calls run
    // into.
    EXPECT_EQ(static_cast<OrvixEngine::TextGenerator*>(generator)->m_Ptr, nullptr);
    // The font is null here too, which on a live generator returns 0 without raising. The
    // exception shows that the generator is checked first.
    EXPECT_EQ(Raised([&] { Populate(generator, "a", nullptr); }), "System.NullReferenceException: GetRef");
    EXPECT_EQ(Raised([&] { TextBody<CountBody>("OrvixEngine.TextGenerator::get_lineCount")(generator); }),
              "System.NullReferenceException: GetRef");
    // Both the list and the generator are bad in this call, and the list's ArgumentException wins,
    // so that check must stay ahead of the generator's.
    EXPECT_EQ(Raised([&] { TextBody<ListBody>("OrvixEngine.TextGenerator::GetLinesInternal")(generator, nullptr); }),
              "System.ArgumentException: The results list cannot be null");
    // A second dispose finds nothing to free.
    EXPECT_EQ(Raised([&] { TextBody<GeneratorBody>("OrvixEngine.TextGenerator::Dispose_cpp")(generator); }), "");
}

TEST_F(TextBindingsTest, FontMetricsAndGlyphRequests)
{
    Font* font = MakeFont();
    ScriptObject wrapper = Wrapper(font);
    // The fractions are chosen so that cutting and rounding differ: 17.9 gives 17 and 12.7 gives
    // 12, where rounding would give 18 and 13.
    font->m_LineSpacing = 17.9f;
    font->m_Ascent = 12.7f;
    EXPECT_EQ(TextBody<CountBody>("OrvixEngine.Font::get_lineHeight")(wrapper), 17);
    EXPECT_EQ(TextBody<CountBody>("OrvixEngine.Font::get_ascent")(wrapper), 12);
    EXPECT_EQ(TextBody<CountBody>("OrvixEngine.Font::get_dynamic")(wrapper), 1);
    EXPECT_EQ(TextBody<CountBody>("OrvixEngine.Font::get_fontSize")(wrapper), 16);

    using GetInfoBody = std::int32_t (*)(ScriptObject, std::uint16_t, OrvixEngine::CharacterInfo*, std::int32_t,
                                         std::int32_t);
    const auto getInfo = TextBody<GetInfoBody>("OrvixEngine.Font::GetCharacterInfo");
    OrvixEngine::CharacterInfo info{};
    // A lookup does not bring the glyph in by itself; it returns 0 until the same character, size
    // and style have been requested.
    EXPECT_EQ(getInfo(wrapper, 'W', &info, 20, 0), 0) << "not requested yet";

    using RequestBody = void (*)(ScriptObject, System::String*, std::int32_t, std::int32_t);
    // Size 20 differs from the font's own 16, so the lookups below succeed only if the requested
    // size is part of the key.
    TextBody<RequestBody>("OrvixEngine.Font::RequestCharactersInTexture")(wrapper, ScriptStringNew("Wi"), 20, 0);
    EXPECT_TRUE(font->IsCharacterInTexture('W', 20, 0));
    EXPECT_TRUE(font->IsCharacterInTexture('i', 20, 0));
    // The assertion ends the test if the lookup fails, since info would then have nothing worth
    // checking.
    ASSERT_EQ(getInfo(wrapper, 'W', &info, 20, 0), 1);
    EXPECT_EQ(info.index, 'W');
    EXPECT_EQ(info.size, 20);
    // The ascent is the font's 12.7 cut to 12. It belongs to the font and not to the glyph, and is
    // not scaled from 16 to 20.
    EXPECT_EQ(info.ascent, 12);
    EXPECT_GT(info.width, 0.0f);
    EXPECT_GT(info.vert.width, 0.0f);
}

TEST_F(TextBindingsTest, CharacterRecordsCrossWithTheAscentInTheLastField)
{
    Font* font = MakeObject<Font>();
    font->m_Ascent = 9.5f;
    CharacterInfo record;
    // Code 65 is "A", which is how the width lookup at the end finds this record.
    record.index = 65;
    record.uv = Rectf(0.5f, 0.25f, 0.125f, 0.0625f);
    record.vert = Rectf(1.0f, -2.0f, 7.0f, -9.0f);
    record.width = 8.0f;
    record.flipped = true;
    // The record goes in through the setter and not straight into a field, because the setter also
    // rebuilds the caches that width lookups use.
    font->SetCharacterRects({record});
    using GetInfosBody = ScriptArray<OrvixEngine::CharacterInfo>* (*)(ScriptObject);
    auto* infos = TextBody<GetInfosBody>("OrvixEngine.Font::get_characterInfo")(Wrapper(font));
    ASSERT_EQ(GetScriptingArrayLength(infos), 1);
    // This is a reference into the managed array, so the width written below is what the setter
    // receives.
    OrvixEngine::CharacterInfo& info = infos->At(0);
    EXPECT_EQ(info.index, 65);
    EXPECT_EQ(info.width, 8.0f);
    EXPECT_TRUE(info.flipped);
    // The native record has no ascent of its own; the getter fills it from the font, with 9.5 cut
    // to 9.
    EXPECT_EQ(info.ascent, 9);

    info.width = 3.0f;
    using SetInfosBody = void (*)(ScriptObject, ScriptArray<OrvixEngine::CharacterInfo>*);
    TextBody<SetInfosBody>("OrvixEngine.Font::set_characterInfo")(Wrapper(font), infos);
    ASSERT_EQ(font->GetCharacterRects().size(), 1u);
    // Only the width was changed, so the flipped flag checked next shows that the other fields
    // survive the trip there and back.
    EXPECT_EQ(font->GetCharacterRects()[0].width, 3.0f);
    EXPECT_TRUE(font->GetCharacterRects()[0].flipped);
    EXPECT_EQ(font->GetCharacterWidth('A', 0, 0), 3.0f) << "the caches were rebuilt";
}

TEST_F(TextBindingsTest, TextMeshTextAndColourCrossAndDeadWrappersRaise)
{
    TextRenderingPrivate::TextMesh* textMesh = MakeObject<TextRenderingPrivate::TextMesh>();
    ScriptObject wrapper = Wrapper(textMesh);
    using SetTextBody = void (*)(ScriptObject, System::String*);
    using GetTextBody = System::String* (*)(ScriptObject);
    TextBody<SetTextBody>("OrvixEngine.TextMesh::set_text")(wrapper, ScriptStringNew("KELVANDOR"));
    EXPECT_EQ(textMesh->GetText(), "KELVANDOR");
    EXPECT_EQ(ScriptStringToUTF8(TextBody<GetTextBody>("OrvixEngine.TextMesh::get_text")(wrapper)), "KELVANDOR");

    using ColorBody = void (*)(ScriptObject, ColorRGBAf*);
    // Alpha lies above 1 on purpose to show the clamp, and 0.5 falls between two byte values: 0.5
    // * 255 = 127.5 is stored as 128.
    ColorRGBAf color(1.0f, 0.5f, 0.0f, 2.0f);
    TextBody<ColorBody>("OrvixEngine.TextMesh::INTERNAL_set_color")(wrapper, &color);
    EXPECT_EQ(textMesh->GetColor(), ColorRGBA32(255, 128, 0, 255));
    ColorRGBAf back;
    TextBody<ColorBody>("OrvixEngine.TextMesh::INTERNAL_get_color")(wrapper, &back);
    // The colour comes back from the stored bytes, so green is 128 / 255, about 0.502, and not the
    // 0.5 that went in, and alpha is 1.
    EXPECT_EQ(back, ColorRGBAf(1.0f, 128.0f / 255.0f, 0.0f, 1.0f));

    const std::string nullReference = "System.NullReferenceException: ";
    EXPECT_EQ(Raised([&] { TextBody<GetTextBody>("OrvixEngine.TextMesh::get_text")(nullptr); }), nullReference);
    // The native object dies while its managed wrapper lives on. The call after this must raise
    // the same exception as a null wrapper instead of using the freed object. TearDown later finds
    // no object for this ID and skips it.
    DestroyObjectNow(textMesh);
    EXPECT_EQ(Raised([&] { TextBody<GetTextBody>("OrvixEngine.TextMesh::get_text")(wrapper); }), nullReference);
    EXPECT_EQ(Raised([&] { TextBody<CountBody>("OrvixEngine.Font::get_ascent")(nullptr); }), nullReference);
}

TEST_F(TextBindingsTest, GUITextMaterialIsItsOwnInstanceMadeOnce)
{
    Font* font = MakeFont();
    auto* label = MakeObject<TextRenderingPrivate::GUIText>();
    // The label gets a font but no material of its own, so the getter has to start from the font's
    // default material.
    label->m_Font = font;
    using MaterialBody = ScriptObject (*)(ScriptObject);
    const auto getMaterial = TextBody<MaterialBody>("OrvixEngine.GUIText::get_material");
    ScriptObject first = getMaterial(Wrapper(label));
    // The cast checks that the wrapper really holds a material; anything else gives null and stops
    // the test at the next line.
    auto* instance = dynamic_cast<Orvix::Material*>(GetCachedPtrFromScriptingWrapper(first));
    ASSERT_NE(instance, nullptr);
    // The getter made this object, not a fixture helper, so it has to be recorded here or TearDown
    // would leave it alive.
    Keep(instance);
    EXPECT_NE(instance, font->m_DefaultMaterial.Get());
    EXPECT_EQ(std::string(instance->GetName()), std::string(font->m_DefaultMaterial->GetName()) + " (Instance)");
    // The getter stores the copy in the label, which is why the second call returns the same
    // wrapper and makes no further instance.
    EXPECT_EQ(label->m_Material.Get(), instance);
    EXPECT_EQ(getMaterial(Wrapper(label)), first);

    using IntBody = void (*)(ScriptObject, std::int32_t);
    TextBody<IntBody>("OrvixEngine.GUIText::set_fontSize")(Wrapper(label), 31);
    EXPECT_EQ(label->m_FontSize, 31);
}
