// The renderer utilities on mesh renderers of one shared material: the
// texture scrollers (one coroutine per material, none on a low-end device),
// the lightmap restore and capture, the render queue setter; and the named
// events of the event table.
#include "Scripts/Game/Screens/Utility/EventTable.h"
#include "Scripts/Game/Screens/Utility/LightmapRestore.h"
#include "Scripts/Game/Screens/Utility/RenderQueueSetter.h"
#include "Scripts/Game/Screens/Utility/TextureScroller.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Race/TestShaders.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RendererUtilitiesTests
{
using Kelvandor::EventTable;
using Kelvandor::LightmapRestore;
using Kelvandor::RenderQueueSetter;
using Kelvandor::TextureScroller;
using KelvandorTests::CallLog;
using KelvandorTests::GameScriptTest;
using OrvixEngine::GameObject;
using OrvixEngine::Material;
using OrvixEngine::MeshRenderer;
using OrvixEngine::Vector2;
using OrvixEngine::Vector4;

// Objects from MakeDrawn all draw the one material m_Shared, and the scrollers keep the names of
// the materials being moved in a static list. That list and the low-end flag outlast a test, so
// SetUp and TearDown both reset them.
class RendererUtilitiesTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // Kept past the test: materials may go after it.
        static MemoryBufferGfxDevice s_Device;
        SetGfxDevice(&s_Device);
        SetRealGfxDevice(&s_Device);
        m_Shared = Root(ScriptNew<Material>(KelvandorTests::MakeTestShader(
            "Tests/Lanes", "_MainTex (\"Main\", 2D) = \"white\" {}")));
        // The scrollers list a material by this name, so Scrolling("Lanes") asks about the shared
        // material and not about a game object.
        m_Shared->set_name(ORVIX_STR("Lanes"));
        TextureScroller::scrollingMaterials.Get()->Clear();
        Kelvandor::DeviceProfile::lowEndDevice = false;
    }
    void TearDown() override
    {
        Kelvandor::DeviceProfile::lowEndDevice = false;
        GameScriptTest::TearDown();
        // Cleared last, so the list ends empty whatever the base teardown does to scrollers still
        // running.
        TextureScroller::scrollingMaterials.Get()->Clear();
    }

    // An inactive object whose mesh renderer draws the shared material.
    GameObject* MakeDrawn(const char* name)
    {
        // Inactive so that a test can add and set up components before SetActive(true) starts
        // them.
        GameObject* object = Keep(Make(name, nullptr, false));
        object->AddComponent<MeshRenderer>()->set_sharedMaterial(m_Shared);
        return object;
    }
    Vector2 SharedOffset() { return m_Shared->GetTextureOffset(ORVIX_STR("_MainTex")); }
    static bool Scrolling(const char* name)
    {
        return TextureScroller::scrollingMaterials.Get()->Contains(ScriptStringNew(name));
    }

    Material* m_Shared = nullptr;
};

// Both scrollers find the same material name. The first to start lists it and runs the routine;
// the second sees the name and starts none, so the material follows one offset and does not move
// at double speed.
TEST_F(RendererUtilitiesTest, OneScrollerMovesASharedMaterialAndStoppingTheOtherLeavesItRunning)
{
    GameObject* firstObject = MakeDrawn("First");
    GameObject* secondObject = MakeDrawn("Second");
    auto* first = firstObject->AddComponent<TextureScroller>();
    auto* second = secondObject->AddComponent<TextureScroller>();
    EXPECT_EQ("_MainTex", ScriptStringToUTF8(first->textureName));
    EXPECT_EQ(0.0f, first->scrollSpeed.x);
    EXPECT_EQ(1.0f, first->scrollSpeed.y);
    firstObject->SetActive(true);
    secondObject->SetActive(true);
    EXPECT_TRUE(Scrolling("Lanes"));
    EXPECT_EQ(1, TextureScroller::scrollingMaterials.Get()->get_Count());

    RunSeconds(1.0);
    // The default speed of 1 per second along y gives about 1 after 1 s; the 0.05 leaves room for
    // a frame more or less.
    EXPECT_NEAR(1.0f, first->offset.y, 0.05f);
    EXPECT_EQ(0.0f, first->offset.x);
    EXPECT_NEAR(first->offset.y, SharedOffset().y, 1e-6f) << "the material shows the first's offset";
    EXPECT_EQ(0.0f, second->offset.x);
    EXPECT_EQ(0.0f, second->offset.y) << "the second's start ran no routine";

    // Stopping the second takes the name off the list; the first keeps going.
    second->set_enabled(false);
    EXPECT_FALSE(Scrolling("Lanes"));
    const float before = first->offset.y;
    RunSeconds(0.2);
    EXPECT_NEAR(before + 0.2f, first->offset.y, 0.03f);
    EXPECT_NEAR(first->offset.y, SharedOffset().y, 1e-6f);

    // The first's own stop resets the material; its start is refused no more.
    first->set_enabled(false);
    EXPECT_EQ(0.0f, SharedOffset().y);
}

TEST_F(RendererUtilitiesTest, ALowEndDeviceNeverScrollsNorResets)
{
    Kelvandor::DeviceProfile::lowEndDevice = true;
    // An offset other than zero, so that both a scroll and a reset to 0 would show in the material
    // at the end.
    m_Shared->SetTextureOffset(ORVIX_STR("_MainTex"), Vector2{0.25f, 0.5f});
    GameObject* object = MakeDrawn("Lanes");
    auto* scroller = object->AddComponent<TextureScroller>();
    object->SetActive(true);
    RunSeconds(0.5);
    EXPECT_FALSE(Scrolling("Lanes"));
    EXPECT_EQ(0.0f, scroller->offset.y);
    object->SetActive(false);
    EXPECT_EQ(0.5f, SharedOffset().y) << "a pause on a low-end device resets nothing";
}

TEST_F(RendererUtilitiesTest, AScrollerWithoutARendererReportsAndDoesNothing)
{
    // Created before activation and kept over start and stop, so the single expected line counts
    // for both.
    ReportCapture capture;
    GameObject* object = Keep(Make("Bare", nullptr, false));
    auto* scroller = object->AddComponent<TextureScroller>();
    object->SetActive(true);
    RunSeconds(0.1);
    object->SetActive(false);
    EXPECT_EQ(nullptr, scroller->materials);
    EXPECT_EQ(0, TextureScroller::scrollingMaterials.Get()->get_Count());
    EXPECT_EQ(1, capture.CountContaining("TextureScroller: no renderer"));
}

// An index of 255 marks nothing stored: the renderer keeps its 7 and its own scale and offset,
// although the component holds other values. With 3 stored, both the index and the scale and
// offset are replaced.
TEST_F(RendererUtilitiesTest, LightmapRestoreAppliesAStoredIndexOnlyAndCaptureReadsTheRenderer)
{
    struct Case
    {
        std::int32_t stored;
        std::int32_t expected;
        Vector4 expectedScaleOffset;
    };
    const Vector4 kept{2.0f, 2.0f, 0.5f, 0.5f};
    const Vector4 stored{0.5f, 0.25f, 0.125f, 0.0f};
    for (const Case& c : {Case{255, 7, kept}, Case{3, 3, stored}})
    {
        GameObject* object = MakeDrawn("Lit");
        auto* renderer = object->GetComponent<MeshRenderer>();
        renderer->set_lightmapIndex(7);
        renderer->set_lightmapScaleOffset(kept);
        auto* restore = object->AddComponent<LightmapRestore>();
        EXPECT_EQ(255, restore->lightmapIndex);
        // Written while the object is inactive; the restore happens once the object is active,
        // without a call from the test.
        restore->lightmapIndex = c.stored;
        restore->lightmapScaleOffset = stored;
        object->SetActive(true);
        RunSeconds(0.04);
        EXPECT_EQ(c.expected, renderer->get_lightmapIndex()) << c.stored;
        const Vector4 now = renderer->get_lightmapScaleOffset();
        EXPECT_EQ(c.expectedScaleOffset.x, now.x) << c.stored;
        EXPECT_EQ(c.expectedScaleOffset.y, now.y) << c.stored;
        EXPECT_EQ(c.expectedScaleOffset.z, now.z) << c.stored;
        EXPECT_EQ(c.expectedScaleOffset.w, now.w) << c.stored;
    }

    GameObject* object = MakeDrawn("Captured");
    auto* restore = object->AddComponent<LightmapRestore>();
    auto* renderer = object->GetComponent<MeshRenderer>();
    renderer->set_lightmapIndex(9);
    renderer->set_lightmapScaleOffset(stored);
    // Works on an object that was not activated, as Capture reads the renderer directly. It
    // replaces the default 255 by 9.
    restore->Capture();
    EXPECT_EQ(9, restore->lightmapIndex);
    EXPECT_EQ(0.25f, restore->lightmapScaleOffset.y);

    // Without a renderer neither does anything.
    auto* bare = Keep(Make("Bare"))->AddComponent<LightmapRestore>();
    bare->lightmapIndex = 4;
    bare->Apply();
    bare->Capture();
    EXPECT_EQ(4, bare->lightmapIndex);
}

TEST_F(RendererUtilitiesTest, RenderQueueSetterSetsTheSharedMaterialsQueueAtStart)
{
    GameObject* object = MakeDrawn("Queued");
    auto* setter = object->AddComponent<RenderQueueSetter>();
    // Set before activation, because the setter passes the queue on at its start. It goes to the
    // shared material, so other renderers drawing that material change with it.
    setter->renderQueue = 3000;
    object->SetActive(true);
    RunSeconds(0.04);
    EXPECT_EQ(3000, m_Shared->get_renderQueue());
    // Passes by returning: with no renderer there is nothing to check.
    Keep(Make("Bare"))->AddComponent<RenderQueueSetter>()->Apply();
}

// The table outlives a test, so the names carry the prefix EventTableTests to keep clear of other
// listeners. Triggering or stopping a name nobody listens to has to return quietly, also with a
// null listener.
TEST(EventTableTests, ListenersRunInOrderAndUnknownNamesDoNothing)
{
    EventTable::TriggerEvent(ORVIX_STR("EventTableTests.NeverListened"));
    EventTable::StopListening(ORVIX_STR("EventTableTests.NeverListened"), nullptr);

    auto* log = ScriptNew<CallLog>();
    // The log and the listeners are otherwise held here by plain pointers, so handles keep them
    // alive for the whole test.
    ScriptStrongHandle pin(log);
    using Listener = EventTable::Listener;
    auto* first = ScriptLambda<Listener>([log]() { log->Add(ORVIX_STR("first")); });
    auto* second = ScriptLambda<Listener>([log]() { log->Add(ORVIX_STR("second")); });
    ScriptStrongHandle firstPin(first);
    ScriptStrongHandle secondPin(second);
    EventTable::StartListening(ORVIX_STR("EventTableTests.Go"), first);
    EventTable::StartListening(ORVIX_STR("EventTableTests.Go"), second);
    EventTable::TriggerEvent(ORVIX_STR("EventTableTests.Go"));
    EventTable::TriggerEvent(ORVIX_STR("EventTableTests.Other"));
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), KelvandorTests::Texts(log));

    EventTable::StopListening(ORVIX_STR("EventTableTests.Go"), first);
    // Stopping second under another name must not touch its entry under Go, so the next trigger
    // adds one more "second" and nothing else.
    EventTable::StopListening(ORVIX_STR("EventTableTests.Unknown"), second);
    EventTable::TriggerEvent(ORVIX_STR("EventTableTests.Go"));
    EXPECT_EQ((std::vector<std::string>{"first", "second", "second"}), KelvandorTests::Texts(log));
    EXPECT_EQ(EventTable::get_instance(), EventTable::get_instance());
}
} // namespace RendererUtilitiesTests
