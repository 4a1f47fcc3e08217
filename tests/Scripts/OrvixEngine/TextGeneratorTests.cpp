// The managed text API over the engine's text bodies and a dynamic font of
// Debian's DejaVu Sans: the generator's cache keyed on the caller's settings,
// validation for non-dynamic fonts, the lazily filled lists, release on
// Dispose and finalisation, the font's rebuild notification, and the glyph
// record's derived metrics.
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextGenerator.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/TextGenerator.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using OrvixEngine::CharacterInfo;
using OrvixEngine::Font;
using OrvixEngine::FontStyle;
using OrvixEngine::TextGenerationSettings;
using OrvixEngine::TextGenerator;
using OrvixEngine::Vector2;

// Levels passed to the log since the last clear. RecordLogBody appends to it and WarningCount
// reads it. It sits at file scope because the log body is registered as a plain function address
// and so has no fixture to write to. SetUp empties it before each test, and a test that counts per
// row clears it again itself.
std::vector<std::int32_t> s_LogLevels;

// Takes the place of the Debug log call that SetUp registers it for. The message and context
// object are dropped, so the tests can count warnings without depending on their wording.
// Registration passes the address as an untyped pointer, so the compiler does not check this
// parameter list against the binding.
void RecordLogBody(std::int32_t level, System::String*, OrvixEngine::Object*)
{
    s_LogLevels.push_back(level);
}

// Counts the warnings since the last clear, whatever else was logged: levels {1, 0, 1} give 2.
int WarningCount()
{
    int count = 0;
    for (std::int32_t level : s_LogLevels)
        count += level == 1 ? 1 : 0; // the warning level of Debug
    return count;
}

// The engine's layout record behind a generator.
TextLayoutEngine& LayoutOf(TextGenerator* generator)
{
    // The pointer is not checked here. Dispose and finalisation set m_Ptr to null, so a test may
    // call this only on a generator that still has its layout.
    return *static_cast<TextLayoutEngine*>(generator->m_Ptr);
}

// Marks the generator's layout record with values no population leaves (a
// population clears valid, and with a font sets the size used), so that
// ReachedEngine tells whether the next call laid the text out again.
void MarkLayout(TextGenerator* generator)
{
    // Both marks are needed. With a null font the size used may stay as it was, and then the
    // cleared valid flag alone shows the call.
    LayoutOf(generator).valid = true;
    LayoutOf(generator).fontSizeUsedForBestFit = -7;
}

// Means something only after MarkLayout, and for the calls made since then. It changes nothing, so
// after a false answer the marks still stand and the next call can be tested without marking
// again.
bool ReachedEngine(TextGenerator* generator)
{
    const TextLayoutEngine& layout = LayoutOf(generator);
    return !layout.valid || layout.fontSizeUsedForBestFit != -7;
}

// The list's change count: it moves on each time the engine fills the list.
std::int32_t ListVersion(System::Object* list)
{
    // EXPECT_TRUE does not stop the test, so a failed lookup goes on to the return, where a
    // missing version pointer becomes -1 instead of being read.
    ScriptingListFields fields;
    EXPECT_TRUE(ScriptingListGetFields(list, fields));
    return fields.version != nullptr ? *fields.version : -1;
}

// Surrounds each test with a recording graphics device, an initialised font class and a log that
// is captured. Tests get their fonts from NewFont, which notes the native objects for TearDown to
// destroy. Generators are not tracked here.
class ScriptText : public ::testing::Test
{
protected:
    // Runs once, before the first SetUp, so the log body registered there comes after the general
    // bindings.
    static void SetUpTestSuite() { RegisterScriptBindings(); }
    void SetUp() override
    {
        // Both device pointers lead to a member of the fixture, which dies with the test. TearDown
        // has to clear them, or they would dangle into the next one.
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        // The caps are set through a static call and are not part of m_Device, which is why
        // TearDown ends with ResetDeviceCaps.
        RecordingGfxDevice::SetTextureCaps(2, false, 4096);
        // No test in this fixture looks at uploaded pixels, so the device need not keep them.
        m_Device.recordUploadPixels = false;
        // Paired with FontClassCleanup in TearDown, and called before any test makes a font.
        TextRenderingPrivate::FontClassInitialize();
        RegisterInternalCall("OrvixEngine.Debug::Internal_Log", reinterpret_cast<const void*>(&RecordLogBody));
        s_LogLevels.clear();
    }
    void TearDown() override
    {
        // Walks backwards through what NewFont noted, so the last font goes first, and for each
        // font the material, then the texture, then the font itself.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        {
            // IDs are stored instead of pointers, so an object that has already gone is not found
            // and is skipped, where a kept pointer would be stale.
            if (Object* object = FindObjectInInstanceIDMap(*it))
                DestroyObjectNow(object);
        }
        // The order matters: the objects go first, then the font class, and the device pointers
        // last, so that textures and materials are destroyed while a device is still set.
        TextRenderingPrivate::FontClassCleanup();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }

    // A font made through the managed API, destroyed with its texture and
    // material after the test: dynamic over DejaVu Sans, or an empty
    // non-dynamic one.
    Font* NewFont(bool dynamic)
    {
        // The dynamic branch looks the font up by its system name, so the machine running the
        // tests must have DejaVu Sans installed.
        Font* font = dynamic ? Font::CreateDynamicFontFromOSFont(ScriptStringNew("DejaVu Sans"), 16)
                             : ScriptNew<Font>();
        // The cast gives null when the wrapper has no native object or one of another type. That
        // fails the test, but the managed font is still returned, so the guard below keeps the
        // null from being dereferenced.
        auto* native = dynamic_cast<TextRenderingPrivate::Font*>(GetCachedPtrFromScriptingWrapper(font));
        EXPECT_NE(native, nullptr);
        if (native != nullptr)
        {
            // TearDown relies on this order, font, texture, material, since it destroys them in
            // reverse.
            m_Objects.push_back(native->GetInstanceID());
            m_Objects.push_back(native->m_Texture.GetInstanceID());
            m_Objects.push_back(native->m_DefaultMaterial.GetInstanceID());
        }
        return font;
    }

    // The base input for most tests. Fields not set here stay zero or false from the value
    // initialisation: no rich text, no best fit, best-fit sizes of 0. The equality table depends
    // on that, as a row must pick a value that differs from this one. The font may be null.
    static TextGenerationSettings Settings(Font* font)
    {
        TextGenerationSettings settings{};
        settings.font = font;
        settings.color = OrvixEngine::Color{1, 1, 1, 1};
        settings.fontSize = 14;
        settings.lineSpacing = 1;
        settings.scaleFactor = 1;
        settings.generationExtents = Vector2{200, 50};
        settings.pivot = Vector2{0.5f, 0.5f};
        return settings;
    }

    // Google Test builds a new fixture for each test, so recordings do not carry over from one to
    // the next.
    RecordingGfxDevice m_Device;
    // Instance IDs in order of creation, three for each font made by NewFont.
    std::vector<InstanceID> m_Objects;
};

// Each check follows one pattern: populate, mark the layout, populate again with one thing
// changed, then see whether the marks survived. Surviving marks mean that the cache answered.
TEST_F(ScriptText, PopulateReachesTheEngineOnlyForNewInput)
{
    Font* font = NewFont(true);
    // Made exactly like the first font, so that further down only the identity of the object can
    // tell the two apart.
    Font* otherFont = NewFont(true);
    auto* generator = ScriptNew<TextGenerator>();
    const TextGenerationSettings base = Settings(font);
    using Change = void (*)(TextGenerationSettings&);
    // Each row gives the change to the settings, the text of the second call and whether that call
    // must lay out again. The colour row really alters the value: 1 + 1e-7 rounds to the next
    // float, about 1.00000012, so the cache must compare with a tolerance to hit. The lambdas
    // capture nothing, which lets them convert to plain function pointers.
    const struct
    {
        const char* what;
        Change change;
        const char* text;
        bool regenerates;
    } cases[] = {
        {"same input", [](TextGenerationSettings&) {}, "Score", false},
        {"generateOutOfBounds takes no part", [](TextGenerationSettings& s) { s.generateOutOfBounds = true; },
         "Score", false},
        {"colour inside Approximately", [](TextGenerationSettings& s) { s.color.r += 1e-7f; }, "Score", false},
        {"fontSize + 1", [](TextGenerationSettings& s) { ++s.fontSize; }, "Score", true},
        {"pivot", [](TextGenerationSettings& s) { s.pivot.y = 0.25f; }, "Score", true},
        {"another text", [](TextGenerationSettings&) {}, "Score!", true},
        {"null text", [](TextGenerationSettings&) {}, nullptr, true},
    };
    for (const auto& c : cases)
    {
        // Brings the cache back to "Score" with the base settings, whatever the row before left in
        // it. A failure here stops the test, since the marks would then prove nothing.
        ASSERT_TRUE(generator->Populate(ScriptStringNew("Score"), base));
        MarkLayout(generator);
        TextGenerationSettings changed = base;
        c.change(changed);
        // The answer must be true on a cache hit as well as after a new layout, and also for a
        // null text.
        EXPECT_TRUE(generator->Populate(c.text != nullptr ? ScriptStringNew(c.text) : nullptr, changed)) << c.what;
        EXPECT_EQ(c.regenerates, ReachedEngine(generator)) << c.what;
    }

    generator->Populate(nullptr, base);
    MarkLayout(generator);
    generator->Populate(nullptr, base);
    EXPECT_FALSE(ReachedEngine(generator)) << "two nulls are the same text";
    // The marks from above are still in place, because the call before was a cache hit. Text and
    // settings are also unchanged, so Invalidate is the only thing that can cause the new layout.
    generator->Invalidate();
    generator->Populate(nullptr, base);
    EXPECT_TRUE(ReachedEngine(generator)) << "Invalidate forces the engine call";

    MarkLayout(generator);
    TextGenerationSettings otherSettings = base;
    // The text stays null as in the call before, leaving the font as the only difference.
    otherSettings.font = otherFont;
    generator->Populate(nullptr, otherSettings);
    EXPECT_TRUE(ReachedEngine(generator)) << "another font object";

    // A null font lays nothing out; the cached answer is that false.
    TextGenerationSettings noFont = base;
    noFont.font = nullptr;
    // The previous call laid out again and wiped the marks, so they are set anew. This first call
    // without a font has to reach the engine, and the second, with the same input, must repeat the
    // false from the cache.
    MarkLayout(generator);
    EXPECT_FALSE(generator->Populate(ScriptStringNew("x"), noFont));
    EXPECT_TRUE(ReachedEngine(generator));
    MarkLayout(generator);
    EXPECT_FALSE(generator->Populate(ScriptStringNew("x"), noFont));
    EXPECT_FALSE(ReachedEngine(generator));
}

// The size the engine laid out at shows what reached it: the caller's size
// for a dynamic font, the font's own (0) once validation dropped it, and the
// best-fit range's only size when best fit survived.
TEST_F(ScriptText, NonDynamicFontsDropSizeStyleAndBestFitWithAWarningEach)
{
    // Each row holds what is asked for, the number of warnings expected and the size the engine
    // must end up with. Size 12 with best fit on a non-dynamic font drops two things, hence 2
    // warnings and size 0. The same request on a dynamic font gives 20 without a warning.
    const struct
    {
        const char* what;
        bool dynamic;
        std::int32_t fontSize;
        FontStyle style;
        bool bestFit;
        int warnings;
        std::int32_t sizeUsed;
    } cases[] = {
        {"size override", false, 12, FontStyle::Normal, false, 1, 0},
        {"style override", false, 0, FontStyle::Bold, false, 1, 0},
        {"size and best fit", false, 12, FontStyle::Normal, true, 2, 0},
        {"nothing to drop", false, 0, FontStyle::Normal, false, 0, 0},
        {"dynamic keeps the size", true, 12, FontStyle::Italic, false, 0, 12},
        {"dynamic keeps best fit", true, 12, FontStyle::Normal, true, 0, 20},
    };
    for (const auto& c : cases)
    {
        // Cleared for each row, so that the count belongs to this row alone. The new generator
        // likewise starts without a cached layout.
        s_LogLevels.clear();
        auto* generator = ScriptNew<TextGenerator>();
        TextGenerationSettings settings = Settings(NewFont(c.dynamic));
        settings.fontSize = c.fontSize;
        settings.fontStyle = c.style;
        settings.resizeTextForBestFit = c.bestFit;
        // With the minimum equal to the maximum, best fit can only choose 20. As 20 is neither the
        // 12 asked for nor the 0 of a dropped size, the result shows which of the three took
        // effect. Rows without best fit set the range too, and it has no effect there.
        settings.resizeTextMinSize = 20;
        settings.resizeTextMaxSize = 20;
        EXPECT_TRUE(generator->Populate(ScriptStringNew("abc"), settings)) << c.what;
        EXPECT_EQ(c.warnings, WarningCount()) << c.what;
        EXPECT_EQ(c.sizeUsed, generator->get_fontSizeUsedForBestFit()) << c.what;

        // The cache keeps the caller's settings, so the same call hits it.
        generator->Populate(ScriptStringNew("abc"), settings);
        // Had the cache stored the validated settings, the 12 asked for would be compared with a
        // stored 0, miss, and warn again: 1 would become 2 in the first row.
        EXPECT_EQ(c.warnings, WarningCount()) << c.what << ": no second generation";
    }

    // A null font counts as not dynamic.
    s_LogLevels.clear();
    // Settings asks for size 14 and no best fit, so the size is the one thing to drop, and one
    // warning is expected.
    TextGenerationSettings noFont = Settings(nullptr);
    ScriptNew<TextGenerator>()->Populate(ScriptStringNew("abc"), noFont);
    EXPECT_EQ(1, WarningCount());
}

TEST_F(ScriptText, VisibleCharactersCountTheQuadsAfterTheFirst)
{
    auto* generator = ScriptNew<TextGenerator>();
    const TextGenerationSettings settings = Settings(NewFont(true));
    generator->Populate(ScriptStringNew("abc"), settings);
    // Four vertices make a quad. With fewer than three quads the text was not laid out, and the
    // table below would test nothing.
    const std::int32_t quads = generator->get_vertexCount() / 4;
    ASSERT_GE(quads, 3) << "a quad for each glyph";
    // The results follow (vertices - 4) / 4, held between 0 and the text's three characters. 16
    // gives 3, 100 gives 24 and is cut to 3, 8 gives 1, and 2 gives -2 / 4, which integer division
    // makes 0.
    const struct
    {
        std::int32_t vertices;
        std::int32_t visible;
    } cases[] = {
        {16, 3},
        {100, 3}, // never more than the text has
        {8, 1},
        {2, 0}, // never negative
        {7, 0}, // (7 - 4) / 4 truncates
    };
    // The count comes from the engine's vertex count, set here directly.
    for (const auto& c : cases)
    {
        // Written behind the generator's back with no new Populate, so the test also shows that
        // the visible count is worked out at each call and not remembered.
        LayoutOf(generator).vertexCount = c.vertices;
        EXPECT_EQ(c.visible, generator->get_characterCountVisible()) << c.vertices;
    }
    generator->Populate(ScriptStringNew(""), settings);
    EXPECT_EQ(0, generator->get_characterCountVisible()) << "an empty text";
    // A generator that was never populated answers 0 and does not raise.
    EXPECT_EQ(0, ScriptNew<TextGenerator>()->get_characterCountVisible()) << "nothing generated yet";
}

TEST_F(ScriptText, ListsFillOncePerGenerationIntoTheSameListObjects)
{
    auto* generator = ScriptNew<TextGenerator>(3);
    // Room is reserved for one character more than asked: 3 characters give (3 + 1) * 4 = 16
    // vertices and 3 + 1 = 4 character records. The 20 lines do not follow from the 3.
    EXPECT_EQ(16, generator->m_Verts->get_Capacity());
    EXPECT_EQ(4, generator->m_Characters->get_Capacity());
    EXPECT_EQ(20, generator->m_Lines->get_Capacity());
    // (50 + 1) * 4 = 204.
    EXPECT_EQ(204, ScriptNew<TextGenerator>()->m_Verts->get_Capacity()) << "50 characters by default";

    const TextGenerationSettings settings = Settings(NewFont(true));
    generator->Populate(ScriptStringNew("ab"), settings);
    auto* verts = generator->get_verts();
    // Read after get_verts, because the list is filled when it is first asked for and not by
    // Populate.
    const std::int32_t firstFill = ListVersion(verts);
    EXPECT_EQ(verts, generator->get_verts());
    EXPECT_EQ(firstFill, ListVersion(verts)) << "filled once";
    EXPECT_GT(verts->get_Count(), 0);
    EXPECT_EQ(generator->get_vertexCount(), verts->get_Count());
    // The three lists fill separately, so the characters get their own version to compare.
    auto* characters = generator->get_characters();
    const std::int32_t charactersFill = ListVersion(characters);
    EXPECT_EQ(3, characters->get_Count()) << "two characters and the end";
    EXPECT_EQ(1, generator->get_lines()->get_Count());
    generator->get_characters();
    EXPECT_EQ(charactersFill, ListVersion(characters));

    generator->Populate(ScriptStringNew("abcd"), settings);
    // The list object is the one handed out for "ab". A caller who kept it sees the new contents
    // after this call.
    EXPECT_EQ(verts, generator->get_verts()) << "refilled in place";
    EXPECT_EQ(generator->get_vertexCount(), verts->get_Count());
    EXPECT_EQ(5, generator->get_characters()->get_Count());
    // Taken after the refill. It must differ from the first fill and then hold through the
    // repeated Populate below.
    const std::int32_t secondFill = ListVersion(verts);
    EXPECT_NE(firstFill, secondFill);
    generator->Populate(ScriptStringNew("abcd"), settings);
    generator->get_verts();
    EXPECT_EQ(secondFill, ListVersion(verts)) << "a cache hit keeps the lists";

    // The array form must agree with the list on the number of vertices.
    EXPECT_EQ(generator->get_vertexCount(), generator->GetVerticesArray()->Length());
    EXPECT_NEAR(200.0f, generator->get_rectExtents().width, 0.001f) << "the generation extents";
    // Preferred sizes fit the extents to the text.
    const float narrow = generator->GetPreferredWidth(ScriptStringNew("ab"), settings);
    // Four letters must come out wider than two, yet below the 200 of the extents, which shows
    // that the width is measured from the text and not copied from the settings.
    const float wide = generator->GetPreferredWidth(ScriptStringNew("abcd"), settings);
    EXPECT_GT(narrow, 0.0f);
    EXPECT_GT(wide, narrow);
    EXPECT_LT(wide, 200.0f);
    EXPECT_GT(generator->GetPreferredHeight(ScriptStringNew("abcd"), settings), 0.0f);
    // A null list is refused with a managed exception. The expected text is the class name, a
    // colon and the message.
    EXPECT_EQ("System.ArgumentException: The results list cannot be null",
              RaisedText([&] { generator->GetVertices(nullptr); }));
}

TEST_F(ScriptText, DisposeThenFinalisationReleasesOnceAndLaterUseRaisesGetRef)
{
    auto* generator = ScriptNew<TextGenerator>();
    // The constructor already makes the native layout, so there is something to release even
    // before the first Populate.
    ASSERT_NE(nullptr, generator->m_Ptr);
    generator->Populate(ScriptStringNew("a"), Settings(NewFont(true)));
    generator->Dispose();
    EXPECT_EQ(nullptr, generator->m_Ptr);
    // The finaliser is called directly instead of waiting for a collection. Dispose has left m_Ptr
    // null, and finding it so is what keeps the layout from being released twice.
    generator->Finalize_Impl();
    EXPECT_EQ(nullptr, generator->m_Ptr);

    const std::string getRef = "System.NullReferenceException: GetRef";
    EXPECT_EQ(getRef, RaisedText([&] { generator->get_vertexCount(); }));
    // The text differs from the "a" populated earlier, so the cache cannot answer and the call
    // must go to the released layout.
    EXPECT_EQ(getRef, RaisedText([&] { generator->Populate(ScriptStringNew("b"), Settings(nullptr)); }));

    // Finalised without Dispose: the finaliser releases.
    auto* dropped = ScriptNew<TextGenerator>();
    // Shows that the null checked below comes from the finaliser and was not there from the start.
    ASSERT_NE(nullptr, dropped->m_Ptr);
    dropped->Finalize_Impl();
    EXPECT_EQ(nullptr, dropped->m_Ptr);
}

TEST_F(ScriptText, TextureRebuildsReachTheStaticEventFirstThenTheFontsCallback)
{
    // Static, because the handlers are lambdas without captures and can reach only variables of
    // static duration. It therefore outlives the test body and is cleared first.
    static std::vector<std::string> calls;
    calls.clear();
    Font* font = NewFont(true);
    auto* global = ScriptLambda<Font::TextureRebuiltHandler>(
        [](Font* rebuilt) { calls.push_back(rebuilt != nullptr ? "static" : "static null"); });
    auto* own = ScriptLambda<Font::FontTextureRebuildCallback>([] { calls.push_back("own"); });
    // The event belongs to the class and not to this font, so the handler has to be removed below
    // or it would stay subscribed for later tests.
    Font::add_textureRebuilt(global);
    font->add_m_FontTextureRebuildCallback(own);
    // Adding to an empty callback leaves the very delegate that was added, so the pointers can be
    // compared.
    EXPECT_EQ(own, font->get_textureRebuildCallback());

    Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_EQ(std::vector<std::string>({"static", "own"}), calls);
    // The first 29 characters are exactly "System.NullReferenceException", which cuts off the
    // message after the class name.
    EXPECT_EQ("System.NullReferenceException", RaisedText([] { Font::InvokeTextureRebuilt_Internal(nullptr); })
                                                   .substr(0, 29));
    EXPECT_EQ("static null", calls.back()) << "the static event ran before the null font raised";

    Font::remove_textureRebuilt(global);
    // Setting null drops the whole callback at once. With no handler left on either side, the next
    // rebuild must pass without raising.
    font->set_textureRebuildCallback(nullptr);
    calls.clear();
    Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_TRUE(calls.empty());

    // The same rule as the generator's capacity, one quad more than the characters: (3 + 1) * 4 =
    // 16, and 4 for an empty string. A null string raises.
    EXPECT_EQ(16, Font::GetMaxVertsForString(ScriptStringNew("abc")));
    EXPECT_EQ(4, Font::GetMaxVertsForString(ScriptStringNew("")));
    EXPECT_EQ("System.NullReferenceException", RaisedText([] { Font::GetMaxVertsForString(nullptr); }).substr(0, 29));
}

TEST_F(ScriptText, SettingsCompareFontsAsEngineObjects)
{
    // Two empty non-dynamic fonts are enough here, since the comparison concerns which object it
    // is and not what the font contains.
    Font* font = NewFont(false);
    TextGenerationSettings a = Settings(font);
    TextGenerationSettings b = a;
    EXPECT_TRUE(a.Equals(b));
    b.font = NewFont(false);
    EXPECT_FALSE(a.Equals(b));
    b.font = nullptr;
    EXPECT_FALSE(a.Equals(b));
    // Both fonts are now null, which counts as equal. That leaves the line spacing, 1.5 against 1,
    // as the sole cause of the last false.
    a.font = nullptr;
    EXPECT_TRUE(a.Equals(b));
    b.lineSpacing = 1.5f;
    EXPECT_FALSE(a.Equals(b));
}

// Each compared field changes the answer; floats within Mathf.Approximately
// and generateOutOfBounds do not.
TEST_F(ScriptText, SettingsEqualityComparesEachFieldButGenerateOutOfBounds)
{
    // The font must not be null here, or the row that sets it to null would change nothing.
    const TextGenerationSettings base = Settings(NewFont(false));
    using Change = void (*)(TextGenerationSettings&);
    // Each row changes one field to a value other than the base one, such as size 15 against 14 or
    // extents y 51 against 50. A field newly added to the comparison needs a row here, or leaving
    // it out would go unnoticed.
    const struct
    {
        const char* what;
        Change change;
        bool equal;
    } cases[] = {
        {"a colour within tolerance", [](TextGenerationSettings& s) { s.color.g += 1e-7f; }, true},
        {"scale factor within tolerance", [](TextGenerationSettings& s) { s.scaleFactor += 1e-7f; },
         true},
        {"generateOutOfBounds", [](TextGenerationSettings& s) { s.generateOutOfBounds = true; },
         true},
        {"colour r", [](TextGenerationSettings& s) { s.color.r = 0.5f; }, false},
        {"colour a", [](TextGenerationSettings& s) { s.color.a = 0.5f; }, false},
        {"font size", [](TextGenerationSettings& s) { s.fontSize = 15; }, false},
        {"line spacing", [](TextGenerationSettings& s) { s.lineSpacing = 1.5f; }, false},
        {"rich text", [](TextGenerationSettings& s) { s.richText = true; }, false},
        {"scale factor", [](TextGenerationSettings& s) { s.scaleFactor = 2; }, false},
        {"font style", [](TextGenerationSettings& s) { s.fontStyle = FontStyle::Bold; }, false},
        {"text anchor",
         [](TextGenerationSettings& s) { s.textAnchor = OrvixEngine::TextAnchor::LowerRight; },
         false},
        {"best fit", [](TextGenerationSettings& s) { s.resizeTextForBestFit = true; }, false},
        {"best fit minimum", [](TextGenerationSettings& s) { s.resizeTextMinSize = 3; }, false},
        {"best fit maximum", [](TextGenerationSettings& s) { s.resizeTextMaxSize = 30; }, false},
        {"update bounds", [](TextGenerationSettings& s) { s.updateBounds = true; }, false},
        {"vertical overflow", [](TextGenerationSettings& s) { s.verticalOverflow = 1; }, false},
        {"horizontal overflow", [](TextGenerationSettings& s) { s.horizontalOverflow = 1; }, false},
        {"extents y", [](TextGenerationSettings& s) { s.generationExtents.y = 51; }, false},
        {"pivot x", [](TextGenerationSettings& s) { s.pivot.x = 0; }, false},
        {"font", [](TextGenerationSettings& s) { s.font = nullptr; }, false},
    };
    for (const auto& c : cases)
    {
        TextGenerationSettings changed = base;
        c.change(changed);
        // A fresh copy serves as the left side while base stays const. Both directions are
        // checked, so the comparison must be symmetric.
        TextGenerationSettings left = base;
        EXPECT_EQ(c.equal, left.Equals(changed)) << c.what;
        EXPECT_EQ(c.equal, changed.Equals(base)) << c.what;
    }
}

// Glyph metrics: vert is the glyph rectangle with a negative height, ascent
// 10. Each row sets one metric and checks the rectangle and the read-back.
TEST(CharacterInfoMetrics, SettersMoveTheRectangleAndReadBack)
{
    using Setter = void (*)(CharacterInfo&);
    // All rows start from {2, 0, 6, -5} with ascent 10: left 2, right 8, top 10, bottom 5. Height
    // 8 keeps the bottom, so y becomes 3 and 10 + 3 - 8 is still 5. minX 1 keeps the right edge at
    // 8 by widening to 7, while bearing 3 keeps the width and moves the right edge to 9.
    const struct
    {
        const char* what;
        Setter set;
        OrvixEngine::Rect vert;
    } cases[] = {
        {"glyphHeight 8", [](CharacterInfo& c) { c.set_glyphHeight(8); }, {2, 3, 6, -8}},
        {"maxY 15", [](CharacterInfo& c) { c.set_maxY(15); }, {2, 5, 6, -10}},
        {"minY 3", [](CharacterInfo& c) { c.set_minY(3); }, {2, 0, 6, -7}},
        {"minX 1", [](CharacterInfo& c) { c.set_minX(1); }, {1, 0, 7, -5}},
        {"maxX 10", [](CharacterInfo& c) { c.set_maxX(10); }, {2, 0, 8, -5}},
        {"bearing 3", [](CharacterInfo& c) { c.set_bearing(3); }, {3, 0, 6, -5}},
        {"glyphWidth 9", [](CharacterInfo& c) { c.set_glyphWidth(9); }, {2, 0, 9, -5}},
    };
    for (const auto& c : cases)
    {
        // Rebuilt for each row, so that one setter's effect does not reach the next.
        CharacterInfo info{};
        info.ascent = 10;
        info.vert = OrvixEngine::Rect{2, 0, 6, -5};
        c.set(info);
        EXPECT_FLOAT_EQ(c.vert.x, info.vert.x) << c.what;
        EXPECT_FLOAT_EQ(c.vert.y, info.vert.y) << c.what;
        EXPECT_FLOAT_EQ(c.vert.width, info.vert.width) << c.what;
        EXPECT_FLOAT_EQ(c.vert.height, info.vert.height) << c.what;
    }

    CharacterInfo info{};
    info.ascent = 10;
    // Fractions and a negative y show where the cut to whole numbers falls. It goes towards zero,
    // so -1.5 gives -1 and not -2.
    info.vert = OrvixEngine::Rect{2.9f, -1.5f, 6.7f, -5.5f};
    info.width = 7.9f;
    EXPECT_EQ(7, info.get_advance()) << "truncates";
    EXPECT_EQ(2, info.get_minX());
    // The sum is cut, not its parts: 2.9 + 6.7 = 9.6 gives 9, where 2 + 6 would give 8.
    EXPECT_EQ(9, info.get_maxX());
    EXPECT_EQ(9, info.get_maxY()) << "10 + (int)-1.5";
    EXPECT_EQ(3, info.get_minY()) << "10 + (int)-7";
    // Cut from 5.5 by itself, so it need not equal maxY - minY, which is 6 here.
    EXPECT_EQ(5, info.get_glyphHeight());
}

TEST(CharacterInfoMetrics, TextureCornersKeepTheirOppositeAndFlippedGlyphsSwapTwo)
{
    CharacterInfo info{};
    info.uv = OrvixEngine::Rect{0.25f, 0.5f, 0.25f, 0.25f}; // top right (0.5, 0.75)
    // The corner opposite the one set stays put, so the size has to change: the width grows to 0.5
    // - 0.125 = 0.375 and the height to 0.75 - 0.25 = 0.5.
    info.set_uvBottomLeftUnFlipped({0.125f, 0.25f});
    EXPECT_FLOAT_EQ(0.5f, info.get_uvTopRightUnFlipped().x);
    EXPECT_FLOAT_EQ(0.75f, info.get_uvTopRightUnFlipped().y);
    // Moves the left edge to 0 and the top to 1. The right edge stays at 0.5 and the bottom at
    // 0.25.
    info.set_uvTopLeftUnFlipped({0.0f, 1.0f});
    EXPECT_FLOAT_EQ(0.5f, info.get_uvTopRightUnFlipped().x) << "right edge kept";
    EXPECT_FLOAT_EQ(1.0f, info.get_uvTopLeftUnFlipped().y);
    // Moves the right edge to 0.75 and the bottom to 0.5, keeping the left edge at 0 and the top
    // at 1.
    info.set_uvBottomRightUnFlipped({0.75f, 0.5f});
    EXPECT_FLOAT_EQ(1.0f, info.get_uvTopRightUnFlipped().y) << "top kept";
    EXPECT_FLOAT_EQ(0.75f, info.get_uvBottomRight().x);

    // A flipped glyph exchanges top left and bottom right. The corners are now (0, 1) and (0.75,
    // 0.5), different in both coordinates, so a missing exchange would show in either check.
    info.flipped = true;
    EXPECT_FLOAT_EQ(info.get_uvTopLeftUnFlipped().x, info.get_uvBottomRight().x);
    EXPECT_FLOAT_EQ(info.get_uvBottomRightUnFlipped().y, info.get_uvTopLeft().y);

    // The engine's form widens the flag to 32 bits and narrows any non-zero back to true.
    EXPECT_EQ(1, OrvixEngine::ToNativeCharacterInfo(info).flipped);
    OrvixEngine::CharacterInfoNative native = OrvixEngine::ToNativeCharacterInfo(info);
    // The low byte of 256 is zero, so narrowing by a plain cut to 8 bits would lose the flag. The
    // conversion has to test for non-zero.
    native.flipped = 256;
    EXPECT_TRUE(OrvixEngine::FromNativeCharacterInfo(native).flipped);
    native.flipped = 0;
    EXPECT_FALSE(OrvixEngine::FromNativeCharacterInfo(native).flipped);
}
} // namespace
