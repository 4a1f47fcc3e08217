// The text mesh generator cache (lookup key, purge age, flush), the mesh it
// builds and its cursor queries, and the text rendering module's hooks.
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "tests/Runtime/Text/LayoutTestSupport.h"

using TextRenderingPrivate::TextMeshGenerator;

// The generator cache is static and outlives a test, so the fixture empties it after each one and
// the sizes checked below count from zero. Get fixes the colour to white and both flags to false;
// tests that vary those call TextMeshGenerator::Get themselves.
class TextMeshGeneratorTest : public LayoutTest
{
protected:
    void TearDown() override
    {
        TextMeshGenerator::Flush();
        LayoutTest::TearDown();
    }
    // Steps time forward until the frame count reaches the target; a frame already reached returns
    // at once. Purge ages are counted in these frames.
    void AdvanceToFrame(int frame)
    {
        while (m_Time->GetFrameCount() < frame)
            m_Time->Update();
    }
    TextMeshGenerator* Get(const char* text, Font* font, int anchor = kUpperLeft, int alignment = kLeft,
                           int fontSize = 0, float wrapWidth = 0.0f)
    {
        const UTF16String units(text);
        return TextMeshGenerator::Get(units, font, anchor, alignment, false, false, ColorRGBA32(255, 255, 255, 255),
                                      fontSize, wrapWidth, 4.0f, 1.0f, 1.0f, 0);
    }
};

// Pointers are compared because a cache hit must hand back the same object, not an equal one.
TEST_F(TextMeshGeneratorTest, SameRequestInOneFrameReturnsOneGeneratorBuiltOnce)
{
    Font* font = MakeLayoutFont();
    TextMeshGenerator* first = Get("ab", font);
    Mesh* mesh = first->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(Get("ab", font), first);
    EXPECT_EQ(first->GetMesh(), mesh);
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 1);

    // Every setting of the key makes another generator.
    EXPECT_NE(Get("ab ", font), first);
    EXPECT_NE(Get("ab", font, kUpperCenter), first);
    EXPECT_NE(Get("ab", font, kUpperLeft, kRight), first);
    EXPECT_NE(Get("ab", font, kUpperLeft, kLeft, 0, 30.0f), first);
    const UTF16String units("ab");
    EXPECT_NE(TextMeshGenerator::Get(units, font, kUpperLeft, kLeft, false, false, ColorRGBA32(255, 0, 0, 255), 0,
                                     0.0f, 4.0f, 1.0f, 1.0f, 0),
              first);
    // A second font made the same way still misses: the key tells fonts apart by object, not by
    // content.
    EXPECT_NE(Get("ab", MakeLayoutFont()), first);
    // One entry from the first request plus six misses: text, anchor, alignment, wrap width,
    // colour and font.
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 7);
}

// Automatic alignment is settled before it is stored, so the generator holds kCenter and a later
// request that names kCenter outright finds it.
TEST_F(TextMeshGeneratorTest, AutomaticAlignmentTakesTheAnchorsColumnAndAnchorNineMatchesAny)
{
    Font* font = MakeLayoutFont();
    TextMeshGenerator* generator = Get("ab", font, kLowerCenter, kAlignAuto);
    EXPECT_EQ(generator->GetAlignment(), kCenter);
    EXPECT_EQ(generator->GetAnchor(), kLowerCenter);
    EXPECT_EQ(Get("ab", font, kLowerCenter, kCenter), generator);
    // With kDontCare the alignment is passed over too: this asks for kRight, yet gets the
    // generator stored with kCenter.
    EXPECT_EQ(Get("ab", font, kDontCare, kRight), generator);
    // A new generator asked with anchor 9 stores anchor 0.
    TextMeshGenerator* fresh = Get("cd", font, kDontCare, kLeft);
    EXPECT_EQ(fresh->GetAnchor(), kUpperLeft);
}

// "old" is last used at frame 10 and "newer" at frame 12. At frame 15 their ages are 5 and 3 and
// both stay, since an age of exactly five is kept; at frame 16 they are 6 and 4 and "old" goes.
TEST_F(TextMeshGeneratorTest, GeneratorsUnaskedForMoreThanFiveFramesArePurgedLastToFirst)
{
    Font* font = MakeLayoutFont();
    AdvanceToFrame(10);
    TextMeshGenerator* old = Get("old", font);
    // The ID is kept instead of the pointer because the purge destroys the mesh, and an ID can
    // still be looked up afterwards.
    const InstanceID mesh = old->GetMesh()->GetInstanceID();
    AdvanceToFrame(12);
    Get("newer", font);
    AdvanceToFrame(15);
    TextMeshGenerator::PurgeUnused();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 2);
    AdvanceToFrame(16);
    TextMeshGenerator::PurgeUnused();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 1);
    // Its mesh went with it.
    EXPECT_EQ(FindObjectInInstanceIDMap(mesh), nullptr);
    // A hit renews the last used frame, here from 12 to 16, so a text in steady use is not purged.
    EXPECT_EQ(Get("newer", font)->GetLastUsedFrame(), 16);
    TextMeshGenerator::Flush();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0);
}

// Size 20 becomes 0 for a baked font, so both requests end at one generator and the warning is
// reported for the first alone.
TEST_F(TextMeshGeneratorTest, SizeOnABakedFontBuildsAtSizeZeroAndWarnsOnce)
{
    Font* font = MakeLayoutFont();
    ReportCapture reports;
    TextMeshGenerator* generator = Get("ab", font, kUpperLeft, kLeft, 20);
    EXPECT_EQ(generator->GetFontSize(), 0);
    EXPECT_EQ(Get("ab", font, kUpperLeft, kLeft, 20), generator);
    EXPECT_EQ(reports.CountContaining("Font size and style overrides are only supported for dynamic fonts."), 1);
    // The glyphs came at the font's own size: no override reports from the layout.
    EXPECT_EQ(generator->GetCursorPositions()[1].x, 6.0f);
}

TEST_F(TextMeshGeneratorTest, BuildsAHiddenMeshWithPositionColourAndUVAndItsBounds)
{
    Font* font = MakeLayoutFont();
    TextMeshGenerator* generator = Get("ab\nc", font, kUpperLeft, kCenter);
    Mesh* mesh = generator->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetHideFlags(), 61);
    EXPECT_NE(mesh->GetStateFlags() & Mesh::kUpdateHint, 0);
    EXPECT_EQ(mesh->GetAvailableChannels(), 13u);
    // Four vertices for each of the four characters, line feed included, and one further group of
    // four: 4 * (4 + 1) = 20.
    EXPECT_EQ(mesh->GetVertexCount(), 20u);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    dynamic_array<std::int32_t> triangles(kMemTempAlloc);
    mesh->GetTriangles(triangles);
    // Three glyphs of six indices each; the line feed has vertices but no triangles.
    EXPECT_EQ(triangles.size(), 18u);
    // Centre aligned, widest line 13: x from -6.5 to 6.5, two lines of 20.
    EXPECT_EQ(generator->GetBounds(), Rectf(-6.5f, 0.0f, 13.0f, 40.0f));
    EXPECT_EQ(mesh->GetLocalAABB(), AABB(Vector3f(0.0f, 20.0f, 0.0f), Vector3f(6.5f, 20.0f, 0.0f)));
    std::vector<Vector3f> positions(20);
    mesh->GetVertices(positions.data());
    EXPECT_EQ(positions[0], Vector3f(-6.5f, 0.0f, 0.0f));
    // The c is character 3, so its vertices start at 4 * 3 = 12. Its width of 8, centred on zero,
    // starts at -4, and the second line lies at y 20.
    EXPECT_EQ(positions[12], Vector3f(-4.0f, 20.0f, 0.0f));

    // Colours in the device's order follow the device setting.
    GetDeviceCaps().vertexColorsInDeviceOrder = true;
    Mesh* second = Get("ab", font, kUpperLeft, kLeft)->GetMesh();
    EXPECT_NE(second->GetStateFlags() & Mesh::kColorsInDeviceOrder, 0);
    GetDeviceCaps().vertexColorsInDeviceOrder = false;
    // This must be a text not asked for before: "ab" would come back from the cache with the mesh
    // built under the other setting.
    EXPECT_EQ(Get("abc", font)->GetMesh()->GetStateFlags() & Mesh::kColorsInDeviceOrder, 0);
}

TEST_F(TextMeshGeneratorTest, TextsPastTheStackIndexBudgetBuildTheSameMesh)
{
    Font* font = MakeLayoutFont();
    // 165 characters keep material 0's indices on the stack, 166 do not.
    for (int length : {165, 166, 600})
    {
        const std::string text(static_cast<std::size_t>(length), 'a');
        Mesh* mesh = Get(text.c_str(), font)->GetMesh();
        dynamic_array<std::int32_t> triangles(kMemTempAlloc);
        mesh->GetTriangles(triangles);
        // A hard assert, because the next check reads element 6 * length - 1 and would run past
        // the end of a shorter array.
        ASSERT_EQ(triangles.size(), static_cast<std::size_t>(6 * length)) << length;
        EXPECT_EQ(triangles[6 * length - 1], 4 * (length - 1)) << length;
    }
}

// The rectangle spans x 10 to 110 and y 20 to 71. Across, the offset is the rectangle's left edge,
// centre or right edge, whatever the text's width. Down, the text's height comes off, so the lower
// row is 71 - 20 = 51.
TEST_F(TextMeshGeneratorTest, AnchorOffsetPlacesTheTextInTheRectangle)
{
    Font* font = MakeLayoutFont();
    const Rectf rect(10.0f, 20.0f, 100.0f, 51.0f);
    struct OffsetCase
    {
        int anchor;
        Vector2f offset;
    };
    // The text is one line of 20: the middle row is (20 + 71 - 20) / 2.
    for (const OffsetCase& c : {OffsetCase{kUpperLeft, {10, 20}}, OffsetCase{kUpperRight, {110, 20}},
                                OffsetCase{kMiddleCenter, {60, 35.5f}}, OffsetCase{kLowerCenter, {60, 51}},
                                OffsetCase{kLowerRight, {110, 51}}})
    {
        SCOPED_TRACE(c.anchor);
        TextMeshGenerator* generator = Get("ab", font, c.anchor);
        EXPECT_EQ(TextMeshGenerator::GetAnchorOffset(*generator, rect), c.offset);
    }
    // Pixel correction rounds the offset.
    const UTF16String units("ab");
    // The second flag turns on pixel correction, so the middle row's 35.5 becomes 36.
    TextMeshGenerator* pixel = TextMeshGenerator::Get(units, font, kMiddleCenter, kLeft, false, true,
                                                      ColorRGBA32(255, 255, 255, 255), 0, 0.0f, 4.0f, 1.0f, 1.0f, 0);
    EXPECT_EQ(TextMeshGenerator::GetAnchorOffset(*pixel, rect), Vector2f(60, 36));
}

// Four characters give five cursor positions, 0 to 4, so -5 is taken as 0 and 99 as 4. Position 1
// lies past the a at 100 + 6; position 4 lies past the c at 100 + 8, one line down at 200 + 20.
TEST_F(TextMeshGeneratorTest, CursorPositionClampsTheIndex)
{
    Font* font = MakeLayoutFont();
    TextMeshGenerator* generator = Get("ab\nc", font);
    const Rectf rect(100.0f, 200.0f, 50.0f, 50.0f);
    EXPECT_EQ(TextMeshGenerator::GetCursorPosition(*generator, rect, -5), Vector2f(100, 200));
    EXPECT_EQ(TextMeshGenerator::GetCursorPosition(*generator, rect, 1), Vector2f(106, 200));
    EXPECT_EQ(TextMeshGenerator::GetCursorPosition(*generator, rect, 4), Vector2f(108, 220));
    EXPECT_EQ(TextMeshGenerator::GetCursorPosition(*generator, rect, 99), Vector2f(108, 220));
}

TEST_F(TextMeshGeneratorTest, CursorIndexAtPositionFindsTheNearestCharacterOfTheLine)
{
    Font* font = MakeLayoutFont();
    // Line 0: a 0..6, b 6..13, line feed at 13; line 1 (y 20): c 0..8, end at 8.
    TextMeshGenerator* generator = Get("ab\ncd", font);
    const Rectf rect(0.0f, 0.0f, 100.0f, 100.0f);
    struct PointCase
    {
        Vector2f point;
        int index;
    };
    for (const PointCase& c : {PointCase{{-20, 10}, 0}, PointCase{{2, 10}, 0}, PointCase{{4, 10}, 1},
                               PointCase{{200, 10}, 2}, PointCase{{-5, 30}, 3}, PointCase{{10, 30}, 4},
                               PointCase{{500, 30}, 5}})
    {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(TextMeshGenerator::GetCursorIndexAtPosition(*generator, rect, c.point), c.index);
    }
}

TEST_F(TextMeshGeneratorTest, ModuleCreationSetsItsHooksAndDestructionFlushes)
{
    Font* font = MakeLayoutFont();
    // The interface pointer is global, so a test that creates the module has to destroy it again
    // or this check fails in the next run.
    ASSERT_EQ(GetITextRendering(), nullptr);
    TextRenderingModule::Create();
    ASSERT_NE(GetITextRendering(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().slots[kTextRenderingEarlyHook], &TextMeshGenerator::PurgeUnused);
    EXPECT_TRUE(GetGfxDeviceCallbacks().flushCaches.Contains(&TextMeshGenerator::Flush));
    EXPECT_TRUE(GetGfxDeviceCallbacks().resourcesRecreated.Contains(&TextRenderingPrivate::ResetAllDynamicFonts));
    EXPECT_EQ(GetEngineCallbackLists().afterSceneObjectsIntegrated.count, 1u);
    // A second creation adds nothing.
    TextRenderingModule::Create();
    EXPECT_EQ(GetEngineCallbackLists().afterSceneObjectsIntegrated.count, 1u);

    // The interface forwards to the cache.
    const UTF16String units("ab");
    TextMeshGenerator* generator = GetITextRendering()->GetTextMeshGenerator(
        units, font, kUpperLeft, kLeft, false, false, ColorRGBA32(255, 255, 255, 255), 0, 0.0f, 4.0f, 1.0f, 1.0f, 0);
    EXPECT_EQ(generator, Get("ab", font));
    EXPECT_EQ(GetITextRendering()->GetCursorPosition(*generator, Rectf(0, 0, 10, 10), 1), Vector2f(6, 0));
    EXPECT_EQ(GetITextRendering()->GetCursorIndexAtPosition(*generator, Rectf(0, 0, 10, 10), Vector2f(12, 5)), 2);
    const std::u16string ab = U16("ab");
    // A width of 8 reaches past the a, which ends at 6, but not to the end of the b at 13, so the
    // index is 1.
    EXPECT_EQ(GetITextRendering()->GetCharacterIndexAtWidth(*font, Units(ab), 2, 0, 0, 8.0f), 1);

    // A scene load empties the cache.
    GetEngineCallbackLists().afterSceneObjectsIntegrated.Invoke(0, nullptr, 0);
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0);

    // Refilled so that the size check after Destroy proves something; the scene load above left
    // the cache empty.
    Get("ab", font);
    TextRenderingModule::Destroy();
    EXPECT_EQ(GetITextRendering(), nullptr);
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0);
    // The hooks stay.
    EXPECT_TRUE(GetGfxDeviceCallbacks().flushCaches.Contains(&TextMeshGenerator::Flush));
}

TEST_F(TextMeshGeneratorTest, DeviceRecreationResetsEveryDynamicFontAndFlushesTheCache)
{
    TextRenderingModule::Create();
    Font* first = MakeDynamicFont({"DejaVu Sans"}, 16);
    Font* second = MakeDynamicFont({"DejaVu Sans"}, 20);
    const std::u16string text = U16("xy");
    first->RequestCharacters(Units(text), 2, 0, 1, 0, nullptr, 0);
    second->RequestCharacters(Units(text), 2, 0, 1, 0, nullptr, 0);
    // Without this the EXPECT_FALSE after the reset would also pass for a character that never got
    // into the texture.
    ASSERT_TRUE(first->IsCharacterInTexture(u'x', 0, 0));
    Get("xy", first);
    ASSERT_EQ(TextMeshGenerator::GetCacheSize(), 1);

    InvokeGfxDeviceRecreatedCallbacks();
    EXPECT_FALSE(first->IsCharacterInTexture(u'x', 0, 0));
    EXPECT_FALSE(second->IsCharacterInTexture(u'y', 0, 0));
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0);

    // A rebuilt glyph texture refreshes the text meshes: the cache goes too.
    Get("xy", first);
    TextRenderingPrivate::RefreshAllTextMeshes();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0);
    TextRenderingModule::Destroy();
}

TEST_F(TextMeshGeneratorTest, RegistrationPutsCreationAndDestructionIntoTheModuleLists)
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    const std::uint32_t secondary = lists.secondary.count;
    RegisterTextRenderingModule();
    EXPECT_TRUE(lists.initialize.Contains(&TextRenderingModule::Create));
    EXPECT_TRUE(lists.cleanup.Contains(&TextRenderingModule::Destroy));
    EXPECT_EQ(lists.secondary.count, secondary + 1);
    lists.secondary.Invoke(); // the second entry does nothing
    EXPECT_EQ(GetITextRendering(), nullptr);
    lists.initialize.Invoke();
    EXPECT_NE(GetITextRendering(), nullptr);
    lists.cleanup.Invoke();
    EXPECT_EQ(GetITextRendering(), nullptr);
    // The lists outlive the test, so its three entries are taken out again. The secondary one is
    // found as the last in its list, which holds as long as nothing else registers there in
    // between.
    UnregisterGlobalCallback(lists.initialize, &TextRenderingModule::Create);
    UnregisterGlobalCallback(lists.secondary, lists.secondary.entries[lists.secondary.count - 1]);
    UnregisterGlobalCallback(lists.cleanup, &TextRenderingModule::Destroy);
}
