// The bitmap-font builder: numbers encoded for the numbers style are drawn
// with the numbers file's own glyphs, refusals name what is wrong, and a
// scene's fonts land in its shared assets where texts find them by name.
#include "Tools/DataBuilder/BitmapFontBuilder.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Platform/SystemFonts/SystemFonts.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ScriptingRuntimeStartup.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Tools/DataBuilder/PlayerDataBuilder.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Support/RecordingGfxDevice.h"
#include "tests/Support/TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using Json = nlohmann::json;
using TextRenderingPrivate::Font;

// A glyph's coverage rows, top row first.
struct Coverage
{
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> alpha;
    // Memberwise: width, rows and every alpha byte must match, so the same bytes laid out in
    // another shape count as different.
    bool operator==(const Coverage&) const = default;
};

// The glyph of a character as FreeType draws it from one DejaVu file at a
// size, through a dynamic font of the file's bytes.
Coverage ReferenceGlyph(const char* file, std::uint16_t character, int size)
{
    std::string bytes;
    const std::string path = std::string(kBitmapFontFolder) + "/" + file;
    EXPECT_TRUE(ReadWholeFile(bytes, path.c_str())) << path;
    // A font object is made by hand and given the file's bytes. Reset gives its fields their
    // defaults first; the dynamic mode, the size and the data are set after that and before
    // LoadFontFromMemory, which needs the bytes in place.
    Font* font = static_cast<Font*>(
        Object::CreateByClassID(Font::kClassID, kInstanceIDNone, kMemFont, kCreateObjectDefault));
    font->Reset();
    font->m_ConvertCase = Font::kDynamicFont;
    font->m_FontSize = size;
    font->m_FontData.assign(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
    EXPECT_TRUE(font->LoadFontFromMemory());
    GlyphBitmap glyph;
    Coverage coverage;
    // A glyph that cannot be rendered leaves a coverage of width 0 and no rows. Two such results
    // would compare equal, which is why the caller checks the width first.
    if (font->RenderGlyph(character, size, 0, glyph))
    {
        coverage.width = glyph.width;
        coverage.rows = glyph.rows;
        // Rows are copied width bytes at a time from steps of pitch, so padding at a row's end
        // does not reach the comparison.
        for (int row = 0; row < glyph.rows; ++row)
            coverage.alpha.insert(coverage.alpha.end(), glyph.pixels + row * glyph.pitch,
                                  glyph.pixels + row * glyph.pitch + glyph.width);
    }
    // The alpha bytes were copied above, so the font can go before the result is used.
    DestroyObjectChecked(font);
    return coverage;
}

// The texels a quad's texture rectangle covers (uv y runs from the glyph's
// bottom to its top row), as coverage rows.
Coverage TexelsOfQuad(Texture2D& texture, const UIVertex* quad)
{
    // Smallest and largest of the four corners, so the result does not depend on the order of the
    // quad's vertices. The starting values suit coordinates between 0 and 1.
    float u0 = 1, u1 = 0, v0 = 1, v1 = 0;
    for (int i = 0; i < 4; ++i)
    {
        u0 = std::min(u0, quad[i].uv0[0]);
        u1 = std::max(u1, quad[i].uv0[0]);
        v0 = std::min(v0, quad[i].uv0[1]);
        v1 = std::max(v1, quad[i].uv0[1]);
    }
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    std::vector<ColorRGBA32> texels(static_cast<std::size_t>(width) * height);
    EXPECT_TRUE(texture.GetPixels32(0, texels.data(), static_cast<int>(texels.size())));
    Coverage coverage;
    // Adding 0.5 before the cast rounds to the nearest texel, as a product such as 63.9999 would
    // otherwise be cut to 63. With u0 0.25 and u1 0.3125 in a texture 256 wide, x0 is 64 and the
    // width 80 - 64 = 16.
    const int x0 = static_cast<int>(u0 * width + 0.5f), y0 = static_cast<int>(v0 * height + 0.5f);
    coverage.width = static_cast<int>(u1 * width + 0.5f) - x0;
    coverage.rows = static_cast<int>(v1 * height + 0.5f) - y0;
    for (int row = 0; row < coverage.rows; ++row)
        for (int column = 0; column < coverage.width; ++column)
            coverage.alpha.push_back(
                texels[static_cast<std::size_t>(y0 + row) * width + x0 + column].a);
    return coverage;
}

class BitmapFontBuilderTest : public ::testing::Test
{
protected:
    static void TearDownTestSuite()
    {
        ReleaseUnreachableScriptValues();
        // As the engine's shut-down does: the font look-ups' configuration.
        ReleaseSystemFonts();
    }
    void SetUp() override
    {
        StartPlayerDataBuilderEngine();
        // The read manager can be gone after a test that destroyed its persistent manager, so it
        // is made again when it is not there.
        if (!AsyncReadManagerExists())
            AsyncReadManagerCreate();
    }
    // Destroys what a successful build handed over; a refused one leaves null pointers, which are
    // skipped. The font goes first and the texture last, after the two objects that refer to it.
    // Clearing the struct keeps no pointer to a destroyed object.
    void TearDown() override
    {
        for (Object* object :
             {static_cast<Object*>(m_Built.font), static_cast<Object*>(m_Built.material),
              static_cast<Object*>(m_Built.texture)})
            if (object != nullptr)
                DestroyObjectChecked(object);
        m_Built = BuiltBitmapFont();
    }
    // Parsed anew on each call, so a test can change its copy without touching the next one's.
    static Json Fixture() { return Json::parse(ReadTestFile("Fixtures/bitmap-font.json")); }
    BuiltBitmapFont m_Built;
};

TEST_F(BitmapFontBuilderTest, EncodedNumbersAreDrawnWithTheMonoBoldGlyphs)
{
    std::string error;
    ASSERT_TRUE(BuildBitmapFont(Fixture(), nullptr, m_Built, error)) << error;
    ASSERT_FALSE(m_Built.font->IsDynamic());
    // The font and its material must both refer to the very texture that was built, not to a copy
    // of it.
    EXPECT_EQ(m_Built.texture, m_Built.font->m_Texture.Get());
    EXPECT_EQ(m_Built.texture, m_Built.material->GetSavedProperties()
                                   .m_TexEnvs[GetPropertyNameID("_MainTex")]
                                   .m_Texture.Get());

    // The runtime is shared by the process and may already run when this test begins. The bindings
    // are registered before it starts.
    if (!ScriptRuntimeIsStarted())
    {
        RegisterScriptBindings();
        const char* const arguments[] = {""};
        ASSERT_TRUE(InitializeScriptingRuntime("", "", 1, arguments));
    }
    const std::string encoded = ScriptStringToUTF8(
        Kelvandor::GlyphOffsetEncoder::EncodeRange10000(ScriptStringNewUTF8("123", 3)));
    TextLayoutEngine layout;
    TextPopulationSettings settings;
    settings.text = encoded;
    settings.font = m_Built.font;
    settings.extents = Vector2f(400.0f, 100.0f);
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    TextGenerator::Populate(layout, settings);
    ASSERT_TRUE(layout.valid);
    // Three glyph quads, then the generator's closing one.
    ASSERT_EQ(16, layout.vertexCount);

    // The quads follow the text, four vertices each, so digit i starts at vertex 4 * i: "2" is at
    // 4 to 7. The reference is drawn at 24, the fixture's font size.
    for (int i = 0; i < 3; ++i)
    {
        const std::uint16_t digit = static_cast<std::uint16_t>('1' + i);
        const Coverage drawn =
            TexelsOfQuad(*m_Built.texture, &layout.vertices[static_cast<std::size_t>(4 * i)]);
        const Coverage mono = ReferenceGlyph("DejaVuSansMono-Bold.ttf", digit, 24);
        ASSERT_GT(mono.width, 0);
        EXPECT_EQ(mono, drawn) << "digit " << static_cast<char>(digit);
        // The words' file draws the same digit differently.
        EXPECT_FALSE(ReferenceGlyph("DejaVuSans-Bold.ttf", digit, 24) == drawn)
            << static_cast<char>(digit);
    }
    // The markers are the chosen symbols.
    Rectf vert, uv;
    bool flipped = false;
    // 50000 and 50013 are markers of the fixture while 50001 is not, so looking that one up must
    // fail.
    EXPECT_TRUE(m_Built.font->GetCharacterRenderInfo(50000, 0, 0, vert, uv, flipped));
    EXPECT_EQ(ReferenceGlyph("DejaVuSans-Bold.ttf", 0x25CF, 24).width,
              static_cast<int>(vert.width));
    EXPECT_TRUE(m_Built.font->GetCharacterRenderInfo(50013, 0, 0, vert, uv, flipped));
    EXPECT_FALSE(m_Built.font->GetCharacterRenderInfo(50001, 0, 0, vert, uv, flipped));
}

TEST_F(BitmapFontBuilderTest, BadDescriptionsAreRefusedByName)
{
    struct Case
    {
        const char* what;
        // The value at this place of a good description is replaced, so one thing is wrong in each
        // case.
        const char* pointer;
        Json value;
        // Every one of these pieces must occur in the message, such as a marker's key along with
        // the value it was given.
        std::vector<std::string> named;
    };
    // 9679 is 0x25CF, a usable code given as a number; it is refused because a marker must be
    // written as text, like "U+25CF".
    const Case cases[] = {
        {"missing file",
         "/styles/1/file",
         "DejaVuSansMono-Missing.ttf",
         {"DejaVuSansMono-Missing.ttf", "does not exist"}},
        {"path instead of a name",
         "/styles/1/file",
         "../../../etc/passwd",
         {"../../../etc/passwd"}},
        {"not U+", "/markers/50000", "25CF", {"50000", "25CF", "not a code point"}},
        {"not hexadecimal", "/markers/50000", "U+25QF", {"50000", "U+25QF"}},
        {"a surrogate", "/markers/50000", "U+D800", {"50000", "U+D800"}},
        {"not a string", "/markers/50000", 9679, {"50000", "9679"}},
        {"a symbol none of the files has", "/markers/50013", "U+4E00", {"50013", "U+4E00", "none"}},
        {"overlapping styles", "/styles/1/offset", 40050, {"40000", "40050", "overlap"}},
        {"a size of 0", "/size", 0, {"\"size\""}},
    };
    for (const Case& c : cases)
    {
        Json description = Fixture();
        description[Json::json_pointer(c.pointer)] = c.value;
        std::string error;
        EXPECT_FALSE(BuildBitmapFont(description, nullptr, m_Built, error)) << c.what;
        // A refusal must leave no font behind: m_Built is shared by the cases, and TearDown
        // destroys what is in it.
        EXPECT_EQ(nullptr, m_Built.font) << c.what;
        EXPECT_NE(std::string::npos, error.find("\"Numbers\"")) << c.what << ": " << error;
        for (const std::string& part : c.named)
            EXPECT_NE(std::string::npos, error.find(part)) << c.what << ": " << error;
    }
    // A marker key of 49999, one below the fixture's 50000, is added to a description that is
    // otherwise good.
    Json description = Fixture();
    description["markers"]["49999"] = "U+25CF";
    std::string error;
    EXPECT_FALSE(BuildBitmapFont(description, nullptr, m_Built, error));
    EXPECT_NE(std::string::npos, error.find("\"49999\"")) << error;
}

// A scene whose text names its bitmap font: the font, its material and
// texture are in the shared assets file after the preload list, the text's
// font points there, and a name no font has is refused with the field.
TEST_F(BitmapFontBuilderTest, SceneFontsAreSharedAssetsThatTextsName)
{
    char pattern[] = "/tmp/orvix-bitmap-font-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string folder = pattern;
    Json description = Json::parse(R"({"managers": ["MonoManager"],
        "scriptAssemblies": ["OrvixEngine.dll", "OrvixEngine.UI.dll"],
        "scene": [{"name": "Label", "rectTransform": true, "components": [{"class": "CanvasRenderer"},
            {"class": "MonoBehaviour", "script": "OrvixEngine.UI.Text",
             "fields": {"m_Settings": {"m_Font": {"bitmapFont": "Numbers"}}, "m_Text": "x"}}]}]})");
    description["bitmapFonts"] = Json::array({Fixture()});
    // Loading the engine assembly reports the scripting API's missing classes.
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    std::string error;
    const bool built = BuildPlayerData(description.dump(), folder + "/Data", error);
    // The same description again with nothing but the font's name changed, built into another
    // folder so that the first one's files stay for loading.
    description["scene"][0]["components"][1]["fields"]["m_Settings"]["m_Font"]["bitmapFont"] =
        "Words";
    std::string unknownError;
    const bool builtUnknown =
        BuildPlayerData(description.dump(), folder + "/Unknown", unknownError);
    // Put back before the first ASSERT that follows, which could leave the test with the console
    // still silenced.
    SetConsolePrintHook(nullptr);
    ASSERT_TRUE(built) << error;
    EXPECT_FALSE(builtUnknown);
    EXPECT_NE(std::string::npos, unknownError.find("\"Words\"")) << unknownError;
    EXPECT_NE(std::string::npos, unknownError.find("m_Font")) << unknownError;

    // The player's device takes the texture as it is loaded.
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    ASSERT_NE(nullptr, CreatePersistentManager());
    PersistentManager& manager = GetPersistentManager();
    const std::string shared = folder + "/Data/sharedassets0.assets";
    dynamic_array<std::int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<int> classIDs(kMemTempAlloc);
    // Path IDs run from 1 in the order of the file: preload list 1, texture 2, material 3, font 4.
    // The look-ups are made under the manager's lock, which is let go before LoadObject.
    manager.Lock();
    manager.GetPathIDsAndClassIDsOfFile(shared.c_str(), pathIDs, classIDs);
    const InstanceID fontID = manager.PathAndPathIDToInstanceID(shared.c_str(), 4);
    manager.Unlock();
    EXPECT_EQ((std::vector<int>{150, Texture2D::kClassID, 21, Font::kClassID}),
              std::vector<int>(classIDs.begin(), classIDs.end()));
    Font* font = dynamic_cast<Font*>(manager.LoadObject(fontID));
    ASSERT_NE(nullptr, font);
    EXPECT_FALSE(font->IsDynamic());
    EXPECT_EQ(24, font->m_FontSize);
    Rectf vert, uv;
    bool flipped = false;
    EXPECT_TRUE(font->GetCharacterRenderInfo(10049, 0, 0, vert, uv, flipped));
    EXPECT_GT(vert.width, 0.0f);
    ASSERT_NE(nullptr, font->m_Texture.Get());
    EXPECT_EQ(font->m_Texture.Get(), font->m_DefaultMaterial->GetSavedProperties()
                                         .m_TexEnvs[GetPropertyNameID("_MainTex")]
                                         .m_Texture.Get());
    // Both pointers are read out of the font before it is destroyed. The objects go before the
    // persistent manager, and the device is unset after the texture has gone.
    Object* material = font->m_DefaultMaterial.Get();
    Object* texture = font->m_Texture.Get();
    DestroyObjectChecked(font);
    DestroyObjectChecked(material);
    DestroyObjectChecked(texture);
    DestroyPersistentManager();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    std::system(("rm -rf '" + folder + "'").c_str());
}
} // namespace
