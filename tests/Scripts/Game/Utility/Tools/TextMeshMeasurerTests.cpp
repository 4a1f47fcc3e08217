// The text measurer on a text mesh over DejaVu Sans, read from its
// renderer's bounds.
#include "Scripts/Game/Utility/Tools/TextMeshMeasurer.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMesh.h"
#include "Scripts/OrvixEngine/Bounds.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

namespace
{
using Kelvandor::TextMeshMeasurer;
using namespace KelvandorTests;

// Supplies what the measurer needs to see a width: a graphics device, a renderer next to the text
// mesh, and a font. Width reads the mesh directly, which gives the tests a figure to hold against
// the measurer's sums.
class TextMeshMeasurerTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The device is made once and lives until the process ends, so the pointers handed over
        // here stay valid after a test has finished.
        static RecordingGfxDevice s_Device;
        SetGfxDevice(&s_Device);
        SetRealGfxDevice(&s_Device);
    }

    // A text mesh showing `text` in DejaVu Sans.
    OrvixEngine::TextMesh* MakeTextMesh(const char* text)
    {
        OrvixEngine::GameObject* object = Keep(Make("Label"));
        // Width finds the bounds through this renderer, so the label needs it beside the text
        // mesh.
        object->AddComponent<OrvixEngine::MeshRenderer>();
        auto* mesh = object->AddComponent<OrvixEngine::TextMesh>();
        auto* native = static_cast<TextRenderingPrivate::TextMesh*>(
            static_cast<::Object*>(mesh->GetCachedPtr()));
        // Made on the first call and then shared, so all labels are measured with the same font at
        // size 32.
        static TextRenderingPrivate::Font* s_Font =
            TextRenderingPrivate::CreateDynamicFont({"DejaVu Sans"}, 32);
        native->m_Font = s_Font;
        mesh->set_text(ScriptStringNew(text));
        return mesh;
    }

    // Measures whatever the mesh shows at the moment, so the caller must set the text first.
    static float Width(OrvixEngine::TextMesh* mesh)
    {
        return mesh->get_gameObject()
            ->GetComponent<OrvixEngine::Renderer>()
            ->get_bounds()
            .get_size()
            .x;
    }
};

TEST_F(TextMeshMeasurerTest, WidthsAddUpFromCachedCharactersAndTheTextComesBack)
{
    OrvixEngine::TextMesh* mesh = MakeTextMesh("shown");
    auto* measurer = ScriptNew<TextMeshMeasurer>(mesh);
    EXPECT_EQ("shown", Text(mesh->get_text())) << "priming restores the text";
    // The two entries are the letter a and the space. The later count of 3 confirms it: by then "a
    // a" and "WW" have been measured and only W was added.
    EXPECT_EQ(2, measurer->charWidths->get_Count());

    EXPECT_EQ(0.0f, measurer->MeasureWidth(ORVIX_STR("")));
    EXPECT_EQ("shown", Text(mesh->get_text()));

    // "a a" is exactly the second probe's width: two a's and the derived space.
    mesh->set_text(ORVIX_STR("a a"));
    // A space has no visible extent of its own to measure, so its width comes from a difference:
    // the width of "a a" less two times the width of "a".
    const float probe = Width(mesh);
    mesh->set_text(ORVIX_STR("a"));
    const float a = Width(mesh);
    // With a font that draws nothing all widths would be zero, and the equality below would hold
    // without proving anything.
    ASSERT_GT(a, 0.0f);
    mesh->set_text(ORVIX_STR("shown"));
    // The comparison is exact, so the sum is written in the measurer's order: a, then the derived
    // space, then a. Another order could round differently in float.
    EXPECT_EQ(a + (probe - 2.0f * a) + a, measurer->MeasureWidth(ORVIX_STR("a a")));

    // A new character is shown alone once, then read from the cache.
    mesh->set_text(ORVIX_STR("W"));
    const float w = Width(mesh);
    mesh->set_text(ORVIX_STR("shown"));
    EXPECT_EQ(w + w, measurer->MeasureWidth(ORVIX_STR("WW")));
    // Two W's add a single entry, from 2 to 3.
    EXPECT_EQ(3, measurer->charWidths->get_Count());
    EXPECT_EQ("shown", Text(mesh->get_text())) << "the caller's text again";
    // The current-width call has to agree with measuring the shown text by hand, which also goes
    // through the per-character sum.
    EXPECT_EQ(measurer->MeasureWidth(ORVIX_STR("shown")), measurer->MeasureCurrentWidth());
    EXPECT_GT(measurer->GetHeight(), 0.0f);
}

TEST_F(TextMeshMeasurerTest, NullTextsAndANullTextMeshRaise)
{
    OrvixEngine::TextMesh* mesh = MakeTextMesh("kept");
    auto* measurer = ScriptNew<TextMeshMeasurer>(mesh);
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([&] { measurer->MeasureWidth(nullptr); }));
    // The failed call must leave the caller's text on the mesh, just as a successful one does.
    EXPECT_EQ("kept", Text(mesh->get_text()));
    // The constructor already raises, as priming has to show its probes on the mesh. The cast
    // gives the null a pointer type for the template to deduce.
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass(
                  []
                  { ScriptNew<TextMeshMeasurer>(static_cast<OrvixEngine::TextMesh*>(nullptr)); }));
}
} // namespace
