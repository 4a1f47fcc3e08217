// Sprites, sprite renderers, the sliced-sprite queries and sorting layers
// from script code over their native bodies: creation from textures with its
// size check, the geometry getters and the packing refusals, the renderer's
// sprite and tint, and a sprite made from a real PNG icon.
#include "Runtime/Camera/SpriteRenderer/SpriteRenderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Textures/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Sprites/DataUtility.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/artifacts/generated/common/runtime/ScriptMaterialsSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace ScriptMaterialTesting;
using OrvixEngine::Color;
using OrvixEngine::Rect;
using OrvixEngine::SortingLayer;
using OrvixEngine::SpriteMeshType;
using OrvixEngine::Vector2;
using OrvixEngine::Vector4;
using OrvixEngine::Sprites::DataUtility;
using ScriptSprite = OrvixEngine::Sprite;
using ScriptSpriteRenderer = OrvixEngine::SpriteRenderer;
using ScriptTexture2D = OrvixEngine::Texture2D;

// A 48 x 48 icon of the Debian icon theme.
constexpr char kIconPath[] = "/usr/share/icons/Adwaita/48x48/places/user-trash.png";

// Compares exactly, without tolerance: the rectangles these tests pass in are whole numbers, which
// a float holds without rounding.
void ExpectRect(const Rect& expected, const Rect& actual)
{
    EXPECT_EQ(expected.x, actual.x);
    EXPECT_EQ(expected.y, actual.y);
    EXPECT_EQ(expected.width, actual.width);
    EXPECT_EQ(expected.height, actual.height);
}

// Takes the native vector as expected and the script vector as actual. The tolerance suits UVs,
// which come from dividing pixels by the texture size.
void ExpectVector4(const Vector4f& expected, const Vector4& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
    EXPECT_FLOAT_EQ(expected.w, actual.w);
}

// Native objects behind the script objects built here go through Keep, so a test needs its own
// cleanup only for what it does not build with these helpers.
class ScriptSprites : public ScriptShaderTest
{
protected:
    // A readable RGBA texture made by script code.
    ScriptTexture2D* MakeTexture(int width, int height)
    {
        auto* texture = ScriptNew<ScriptTexture2D>(width, height);
        Keep(NativeOf<::Texture2D>(texture));
        return texture;
    }
    // Passes null straight through instead of unwrapping it, so a test can wrap any creation in
    // this call and still assert on the result itself.
    ScriptSprite* Made(ScriptSprite* sprite)
    {
        if (sprite != nullptr)
            Keep(NativeOf<::Sprite>(sprite));
        return sprite;
    }
    // Goes to the internal creation call because the tests need a border and a full-rect mesh,
    // which the three-argument Create does not take. The pivot is the centre, at 100 pixels per
    // unit.
    ScriptSprite* MakeSprite(ScriptTexture2D* texture, Rect rect, Vector4 border)
    {
        Vector2 pivot{0.5f, 0.5f};
        return Made(ScriptSprite::INTERNAL_CALL_Create(texture, rect, pivot, 100.0f, 0, SpriteMeshType::FullRect,
                                                       border));
    }
};

TEST_F(ScriptSprites, ARectReachingTheEdgesFitsAndOnePastThemRaises)
{
    ScriptTexture2D* texture = MakeTexture(64, 32);
    // The second rectangle touches both far edges without starting at the origin: 16 + 48 = 64 and
    // 8 + 24 = 32.
    const Rect fitting[] = {{0.0f, 0.0f, 64.0f, 32.0f}, {16.0f, 8.0f, 48.0f, 24.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    for (const Rect& rect : fitting)
    {
        ScriptSprite* sprite = Made(ScriptSprite::Create(texture, rect, Vector2{0.5f, 0.5f}));
        ASSERT_NE(nullptr, sprite) << rect.x << ", " << rect.y;
        ExpectRect(rect, sprite->get_rect());
        EXPECT_EQ(100.0f, sprite->get_pixelsPerUnit());
        // Create was given no border, so all four sides must read as zero.
        const Vector4 border = sprite->get_border();
        EXPECT_TRUE(border.x == 0.0f && border.y == 0.0f && border.z == 0.0f && border.w == 0.0f);
        EXPECT_EQ(texture, sprite->get_texture());
    }

    // Each row breaks the limit on one axis only: 0.5 + 64 = 64.5 is past 64, 32.25 is past 32,
    // and 63 + 2 = 65 is past 64 while 31 + 1 = 32 still fits. The expected text shows each float
    // with six decimals.
    const struct
    {
        Rect rect;
        const char* message;
    } beyond[] = {
        {{0.5f, 0.0f, 64.0f, 32.0f}, "(0.500000, 0.000000, 64.000000, 32.000000) from a 64x32"},
        {{0.0f, 0.0f, 64.0f, 32.25f}, "(0.000000, 0.000000, 64.000000, 32.250000) from a 64x32"},
        {{63.0f, 31.0f, 2.0f, 1.0f}, "(63.000000, 31.000000, 2.000000, 1.000000) from a 64x32"},
    };
    for (const auto& row : beyond)
    {
        // Made stays inside the lambda so that a sprite created by mistake would still be kept for
        // cleanup.
        EXPECT_EQ(std::string("System.ArgumentException: Could not create sprite ") + row.message + " texture.",
                  RaisedBy([&] { Made(ScriptSprite::Create(texture, row.rect, Vector2{0.5f, 0.5f})); }));
    }
}

TEST_F(ScriptSprites, ANullOrDestroyedTextureGivesANullSprite)
{
    EXPECT_EQ(nullptr, ScriptSprite::Create(nullptr, Rect{0, 0, 1, 1}, Vector2{0, 0}));
    // This texture is not made with MakeTexture, because the test destroys the native object
    // itself and must not also hand it to Keep. The script object remains and is passed on with
    // its native body gone.
    auto* texture = ScriptNew<ScriptTexture2D>(8, 8);
    DestroyObjectNow(NativeOf<::Texture2D>(texture));
    EXPECT_EQ(nullptr, ScriptSprite::Create(texture, Rect{0, 0, 1, 1}, Vector2{0, 0}));
}

TEST_F(ScriptSprites, TextureRectAndOffsetRaiseOnlyForTightPacking)
{
    ScriptSprite* sprite = MakeSprite(MakeTexture(32, 32), Rect{4, 4, 16, 8}, Vector4{0, 0, 0, 0});
    ::Sprite* native = NativeOf<::Sprite>(sprite);
    // The values differ from the sprite's own rectangle of 4, 4, 16, 8, so the getters pass only
    // if they read the render data.
    native->GetRenderData().textureRect = Rectf(5, 6, 7, 8);
    native->GetRenderData().textureRectOffset = Vector2f(1, 2);
    ExpectRect(Rect{5, 6, 7, 8}, sprite->get_textureRect());
    EXPECT_EQ(1.0f, sprite->get_textureRectOffset().x);
    EXPECT_EQ(2.0f, sprite->get_textureRectOffset().y);

    // Packed with the rectangle flag still has a valid texture rectangle; the refusal needs the
    // packed flag without it, as set next.
    native->GetRenderData().settingsRaw = kSpriteSettingPacked | kSpriteSettingRectanglePacking;
    ExpectRect(Rect{5, 6, 7, 8}, sprite->get_textureRect());

    native->GetRenderData().settingsRaw = kSpriteSettingPacked;
    EXPECT_EQ("OrvixEngine.OrvixException: Sprite is not rectangle-packed. TextureRect is invalid.",
              RaisedBy([&] { sprite->get_textureRect(); }));
    EXPECT_EQ("OrvixEngine.OrvixException: Sprite is not rectangle-packed. TextureRectOffset is invalid.",
              RaisedBy([&] { sprite->get_textureRectOffset(); }));
}

TEST_F(ScriptSprites, DataUtilityAnswersAsTheSprite)
{
    // Four different border sides show which ones are added together: the minimum width is x + z =
    // 1 + 3 = 4 and the minimum height is y + w = 2 + 4 = 6.
    ScriptSprite* sprite = MakeSprite(MakeTexture(64, 32), Rect{8, 4, 32, 16}, Vector4{1, 2, 3, 4});
    const ::Sprite* native = NativeOf<::Sprite>(sprite);
    const Vector2 minSize = DataUtility::GetMinSize(sprite);
    EXPECT_EQ(4.0f, minSize.x);
    EXPECT_EQ(6.0f, minSize.y);
    const Vector4 border = sprite->get_border();
    EXPECT_TRUE(border.x == 1.0f && border.y == 2.0f && border.z == 3.0f && border.w == 4.0f);
    // These three checks show only that script and native agree. The literal check after them
    // fixes the outer UVs at 0.125, 0.125, 0.625, 0.625, since the rectangle ends at 8 + 32 = 40
    // and 4 + 16 = 20.
    ExpectVector4(native->GetOuterUV(), DataUtility::GetOuterUV(sprite));
    ExpectVector4(native->GetInnerUV(), DataUtility::GetInnerUV(sprite));
    ExpectVector4(native->GetPadding(), DataUtility::GetPadding(sprite));
    // The outer UVs of a full-rect sprite: its rectangle over the texture.
    ExpectVector4(Vector4f(8.0f / 64, 4.0f / 32, 40.0f / 64, 20.0f / 32), DataUtility::GetOuterUV(sprite));
    // The exception carries an empty message, so the expected text stops after the colon and
    // space.
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { DataUtility::GetMinSize(nullptr); }));
}

TEST_F(ScriptSprites, TheRendererTakesTheSpriteAndTheTint)
{
    ScriptSprite* sprite = MakeSprite(MakeTexture(16, 16), Rect{0, 0, 16, 16}, Vector4{0, 0, 0, 0});
    Orvix::GameObject* object = Keep(CreateGameObjectWithComponents("Sprite", {"Transform", "SpriteRenderer"}));
    // The lookup goes by class ID, so the result is cast down, then checked for null before it is
    // wrapped.
    auto* native = static_cast<SpriteRenderer*>(object->QueryComponentExactClassID(SpriteRenderer::kClassID));
    ASSERT_NE(nullptr, native);
    auto* renderer = Wrap<ScriptSpriteRenderer>(native);

    renderer->set_sprite(sprite);
    // The native renderer refers to its sprite by instance ID, and clearing the sprite leaves 0
    // there.
    EXPECT_EQ(sprite->GetInstanceID(), native->GetSpriteID());
    renderer->set_sprite(nullptr);
    EXPECT_EQ(0, native->GetSpriteID());

    const Color start = renderer->get_color();
    EXPECT_TRUE(start.r == 1.0f && start.g == 1.0f && start.b == 1.0f && start.a == 1.0f);
    // Quarters and halves are exact in binary, so the tint can be compared with plain equality
    // after the round trip.
    renderer->set_color(Color{0.25f, 0.5f, 0.75f, 0.5f});
    EXPECT_EQ(0.25f, native->GetColor().r);
    EXPECT_EQ(0.5f, native->GetColor().a);
    const Color read = renderer->get_color();
    EXPECT_TRUE(read.r == 0.25f && read.g == 0.5f && read.b == 0.75f && read.a == 0.5f);
}

TEST_F(ScriptSprites, SortingLayerValuesCountFromTheDefaultLayer)
{
    auto* tags = Keep(static_cast<TagManager*>(
        Object::CreateByClassID(TagManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault)));
    tags->Reset();
    // A layer's value is its position relative to Default, not its ID. Default sits at position 1,
    // so Back is 0 - 1 = -1 and Front is 2 - 1 = 1. The unknown ID 99 gives 0, the same as
    // Default.
    tags->SetSortingLayers({{"Back", 5}, {"Default", 0}, {"Front", 7}});
    SetGlobalManager(kManagerTagManager, tags);
    const struct
    {
        std::int32_t id;
        std::int32_t value;
    } rows[] = {{0, 0}, {99, 0}, {7, 1}, {5, -1}};
    for (const auto& row : rows)
        EXPECT_EQ(row.value, SortingLayer::GetLayerValueFromID(row.id)) << row.id;
    // Empties the global slot so that it does not go on pointing at this test's manager.
    SetGlobalManager(kManagerTagManager, nullptr);
}

TEST_F(ScriptSprites, ASpriteOfAPngIconReportsTheIconsSize)
{
    std::ifstream in(kIconPath, std::ios::binary);
    // The test fails, rather than being skipped, on a machine without this icon.
    ASSERT_TRUE(in) << kIconPath;
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto* managed = ScriptArrayNew<std::uint8_t>(static_cast<std::int32_t>(bytes.size()));
    std::memcpy(managed->Data(), bytes.data(), bytes.size());

    // The starting size is arbitrary, as LoadImage resizes the texture to the picture. Width is
    // asserted here and height follows from the sprite's rectangle.
    ScriptTexture2D* texture = MakeTexture(2, 2);
    ASSERT_TRUE(texture->LoadImage(managed));
    ASSERT_EQ(48, texture->get_width());
    ScriptSprite* sprite = Made(ScriptSprite::Create(
        texture, Rect{0, 0, float(texture->get_width()), float(texture->get_height())}, Vector2{0.5f, 0.5f}));
    ASSERT_NE(nullptr, sprite);
    ExpectRect(Rect{0, 0, 48, 48}, sprite->get_rect());
    EXPECT_EQ(texture, sprite->get_texture());
}
} // namespace
