// The content-size and aspect-ratio fitters over real rect transforms, and
// the canvas scaler's factors against a screen of chosen size and density.
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Scripts/OrvixEngine.UI/Layout/CanvasScaler.h"
#include "Scripts/OrvixEngine.UI/Layout/LinearLayoutGroup.h"
#include "Scripts/OrvixEngine.UI/Layout/SizeFitters.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/OrvixEngine.UI/LayoutTestSupport.h"
#include "tests/Support/SizedScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace UISizeFitterTests
{
using OrvixEngine::Rect;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using namespace OrvixEngine::UI;

// Checks the layout components that set a rect's size and the scaler that sets a canvas's factors.
// Each test builds a small tree of rects, adds the component under test, changes its properties
// and reads back the resulting size or factor. The content-size fitter is read after a rebuild
// pass, while the aspect fitter is read straight after its mode is set. The scaler tests call
// Update by hand and share a fake screen whose size and density they can change between calls.
class SizeFitterTest : public UILayoutTests::LayoutWorldTest
{
};

TEST_F(SizeFitterTest, AContentSizeFitterOverAHorizontalGroupTakesItsPreferredWidth)
{
    RectTransform* root = MakeRect("root", nullptr, 400.0f, 400.0f);
    RectTransform* row = MakeRect("row", root);
    // The starting width of 20 matches neither expected result, so a fitter that did nothing would
    // fail. The height of 30 must survive, since only the horizontal fit is set.
    row->set_sizeDelta(Vector2{20.0f, 30.0f});
    auto* group = Add<HorizontalLayoutGroup>(row);
    group->set_spacing(10.0f);
    group->get_padding()->set_left(5);
    group->get_padding()->set_right(7);
    // The two numbers are the minimum and the preferred width. The preferred sum is 5 + 30 + 10 +
    // 50 + 7 = 102, and the minimum sum below is 5 + 10 + 10 + 10 + 7 = 42.
    WidthElement(MakeRect("a", row), 10.0f, 30.0f);
    WidthElement(MakeRect("b", row), 10.0f, 50.0f);
    auto* fitter = Add<ContentSizeFitter>(row);
    fitter->set_horizontalFit(SizeFit::Preferred);
    RunRebuildPass();
    EXPECT_EQ(5.0f + 30.0f + 10.0f + 50.0f + 7.0f, row->get_rect().width);
    EXPECT_EQ(30.0f, row->get_rect().height) << "Keep leaves the height";

    // Going from 102 down to 42 on the same row shows that a later pass can shrink the rect as
    // well as grow it.
    fitter->set_horizontalFit(SizeFit::Minimum);
    RunRebuildPass();
    EXPECT_EQ(5.0f + 10.0f + 10.0f + 10.0f + 7.0f, row->get_rect().width);
}

TEST_F(SizeFitterTest, AspectFitsInOrCoversItsParentAtOnce)
{
    struct Case
    {
        AspectFit mode;
        float width;
        float height;
    };
    // With ratio 2 in a 300 square parent, fitting keeps the width and halves the height to 150,
    // while covering keeps the height and doubles the width to 600.
    for (const Case c : {Case{AspectFit::FitInParent, 300.0f, 150.0f},
                         Case{AspectFit::CoverParent, 600.0f, 300.0f}})
    {
        RectTransform* parent = MakeRect("parent", nullptr, 300.0f, 300.0f);
        RectTransform* child = MakeRect("child", parent);
        auto* fitter = Add<AspectRatioFitter>(child);
        fitter->set_aspectRatio(2.0f);
        fitter->set_aspectMode(c.mode);
        const Rect r = child->get_rect();
        EXPECT_EQ(c.width, r.width);
        EXPECT_EQ(c.height, r.height);
    }

    RectTransform* parent = MakeRect("parent", nullptr, 300.0f, 300.0f);
    RectTransform* child = MakeRect("child", parent);
    child->set_sizeDelta(Vector2{80.0f, 10.0f});
    auto* fitter = Add<AspectRatioFitter>(child);
    fitter->set_aspectRatio(4.0f);
    // The width of 80 divided by 4 gives a height of 20, replacing the 10 set above.
    fitter->set_aspectMode(AspectFit::WidthDrivesHeight);
    EXPECT_EQ(20.0f, child->get_rect().height);
    // Works from the height the previous mode left: 20 * 4 = 80. From the original height of 10
    // the width would have come out as 40.
    fitter->set_aspectMode(AspectFit::HeightDrivesWidth);
    EXPECT_EQ(80.0f, child->get_rect().width);
}

TEST_F(SizeFitterTest, ARatioThatIsNotAPositiveNumberAppliesNoSizeAndReportsOnce)
{
    for (const float ratio : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        // A new capture for each ratio, so the count of one below belongs to a single fitter.
        ReportCapture reports;
        RectTransform* parent = MakeRect("parent", nullptr, 300.0f, 300.0f);
        RectTransform* child = MakeRect("child", parent);
        child->set_sizeDelta(Vector2{40.0f, 30.0f});
        auto* fitter = Add<AspectRatioFitter>(child);
        fitter->set_aspectRatio(ratio);
        fitter->set_aspectMode(AspectFit::WidthDrivesHeight);
        // A second mode meets the same bad ratio: the size must still be 40 by 30, and the report
        // must not be repeated.
        fitter->set_aspectMode(AspectFit::FitInParent);
        EXPECT_EQ(40.0f, child->get_rect().width) << ratio;
        EXPECT_EQ(30.0f, child->get_rect().height) << ratio;
        EXPECT_EQ(1, reports.CountContaining("is not a positive number")) << ratio;
    }
}

// A screen of the chosen size and density.
class DpiScreen : public SizedScreen
{
public:
    DpiScreen() : SizedScreen(800, 600) {}
    float GetDPI() const override { return dpi; }
    // Zero stands for a density the device doesn't know.
    float dpi = 0.0f;
};

// Puts a root overlay canvas on a screen the tests can resize. A test adds its own scaler, so it
// decides what state the canvas is in when the scaler is enabled.
class CanvasScalerTest : public UILayoutTests::LayoutWorldTest
{
protected:
    void SetUp() override
    {
        LayoutWorldTest::SetUp();
        // The screen manager is global, so one left by another test would get in the way of the
        // screen installed here.
        ASSERT_EQ(nullptr, GetScreenManager());
        auto screen = std::make_unique<DpiScreen>();
        // Taken before the move below, after which the local pointer can no longer be used to
        // reach the screen.
        m_Screen = screen.get();
        InitScreenManager(std::move(screen));
        m_Root = MakeRect("canvas", nullptr, 100.0f, 100.0f);
        m_Canvas = Add<OrvixEngine::Canvas>(m_Root);
        m_Canvas->set_renderMode(OrvixEngine::RenderMode::ScreenSpaceOverlay);
    }
    void TearDown() override
    {
        LayoutWorldTest::TearDown();
        // Released after the base teardown, so the screen is still there while the world is taken
        // down.
        ReleaseScreenManager();
    }
    void SetScreen(int width, int height, float dpi = 0.0f)
    {
        m_Screen->width = width;
        m_Screen->height = height;
        m_Screen->dpi = dpi;
    }

    // Borrowed: the screen manager holds the screen, so this must not be used after
    // ReleaseScreenManager.
    DpiScreen* m_Screen = nullptr;
    RectTransform* m_Root = nullptr;
    OrvixEngine::Canvas* m_Canvas = nullptr;
};

TEST_F(CanvasScalerTest, TheScreenAndPhysicalModesGiveTheTableFactors)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        float dpi;
        CanvasScaleMode mode;
        ScreenMatchMode match;
        float blend;
        float factor;
        float referencePixels;
    };
    // The screen rows follow from a reference size of 800 by 600: 1136 / 800 = 1.42 and 640 / 600
    // = 1.0667. A blend of 0 takes the width's ratio, 1 the height's, and 0.5 gives sqrt(1.42 *
    // 1.0667), about 1.2307. Expand takes the smaller ratio and Shrink the larger. In points, 72
    // to the inch, 326 dpi gives 326 / 72 = 4.5278, and the fallback's 1.3333 equals 96 / 72.
    const Case cases[] = {
        {"double size, width", 1600, 1200, 0, CanvasScaleMode::ScaleWithScreen,
         ScreenMatchMode::Blend, 0.0f, 2.0f, 100.0f},
        {"double size, half", 1600, 1200, 0, CanvasScaleMode::ScaleWithScreen,
         ScreenMatchMode::Blend, 0.5f, 2.0f, 100.0f},
        {"double size, height", 1600, 1200, 0, CanvasScaleMode::ScaleWithScreen,
         ScreenMatchMode::Blend, 1.0f, 2.0f, 100.0f},
        {"wide, width", 1136, 640, 0, CanvasScaleMode::ScaleWithScreen, ScreenMatchMode::Blend,
         0.0f, 1.42f, 100.0f},
        {"wide, height", 1136, 640, 0, CanvasScaleMode::ScaleWithScreen, ScreenMatchMode::Blend,
         1.0f, 1.0667f, 100.0f},
        {"wide, geometric mean", 1136, 640, 0, CanvasScaleMode::ScaleWithScreen,
         ScreenMatchMode::Blend, 0.5f, 1.2308f, 100.0f},
        {"wide, expand", 1136, 640, 0, CanvasScaleMode::ScaleWithScreen, ScreenMatchMode::Expand,
         0.0f, 1.0667f, 100.0f},
        {"wide, shrink", 1136, 640, 0, CanvasScaleMode::ScaleWithScreen, ScreenMatchMode::Shrink,
         0.0f, 1.42f, 100.0f},
        {"326 dpi in points", 800, 600, 326.0f, CanvasScaleMode::FixedPhysicalSize,
         ScreenMatchMode::Blend, 0.0f, 4.5278f, 75.0f},
        {"unknown dpi falls back", 800, 600, 0.0f, CanvasScaleMode::FixedPhysicalSize,
         ScreenMatchMode::Blend, 0.0f, 1.3333f, 75.0f},
    };
    // One scaler serves all rows, so each row sets the mode, match and blend again and inherits
    // none of them from the row before.
    auto* scaler = Add<CanvasScaler>(m_Root);
    for (const Case& c : cases)
    {
        SetScreen(c.width, c.height, c.dpi);
        scaler->set_scaleMode(c.mode);
        scaler->set_screenMatchMode(c.match);
        scaler->set_widthHeightBlend(c.blend);
        scaler->Update();
        // The table is rounded to four decimals, hence a tolerance instead of exact equality.
        EXPECT_NEAR(c.factor, m_Canvas->get_scaleFactor(), 1e-4f) << c.name;
        EXPECT_NEAR(c.referencePixels, m_Canvas->get_referencePixelsPerUnit(), 1e-4f) << c.name;
    }
}

TEST_F(CanvasScalerTest, PushesOnlyChangesAndRestoresOneAndAHundredWhenDisabled)
{
    // Defaults equal the last pushed values: enabling pushes nothing.
    m_Canvas->set_scaleFactor(3.0f);
    auto* scaler = Add<CanvasScaler>(m_Root);
    EXPECT_EQ(3.0f, m_Canvas->get_scaleFactor());

    scaler->set_scaleFactor(2.0f);
    scaler->Update();
    EXPECT_EQ(2.0f, m_Canvas->get_scaleFactor());
    // Disabling resets the canvas at once, without an Update, and to 1 rather than to the 3 it
    // held before the scaler came.
    scaler->set_enabled(false);
    EXPECT_EQ(1.0f, m_Canvas->get_scaleFactor());
    EXPECT_EQ(100.0f, m_Canvas->get_referencePixelsPerUnit());

    // A world-space canvas takes the dynamic pixels per unit whatever the mode.
    scaler->set_enabled(true);
    m_Canvas->set_renderMode(OrvixEngine::RenderMode::WorldSpace);
    // The screen is still 800 by 600, for which this mode would give a factor of 1, so the 4 below
    // can come only from the dynamic pixels per unit.
    scaler->set_scaleMode(CanvasScaleMode::ScaleWithScreen);
    scaler->set_dynamicPixelsPerUnit(4.0f);
    scaler->Update();
    EXPECT_EQ(4.0f, m_Canvas->get_scaleFactor());
}

TEST_F(CanvasScalerTest, ANestedCanvasAndAGoneCanvasAreLeftAlone)
{
    RectTransform* inner = MakeRect("inner", m_Root);
    auto* nested = Add<OrvixEngine::Canvas>(inner);
    // This scaler sits on a canvas below another one. Its factor of 2 must not reach the root
    // canvas, which stays at 1.
    auto* scaler = Add<CanvasScaler>(inner);
    scaler->set_scaleFactor(2.0f);
    scaler->Update();
    EXPECT_FALSE(nested->get_isRootCanvas());
    EXPECT_EQ(1.0f, m_Canvas->get_scaleFactor());

    auto* rootScaler = Add<CanvasScaler>(m_Root);
    rootScaler->set_scaleFactor(2.0f);
    // Pushes 2 first, so the scaler has a value to reset when it is disabled.
    rootScaler->Update();
    OrvixEngine::Object::DestroyImmediate(m_Canvas);
    // Disabling has to cope with the destroyed canvas. The reset can then be seen only in the
    // scaler's own record of the last pushed factor, which returns from 2 to 1.
    rootScaler->set_enabled(false);
    EXPECT_EQ(1.0f, rootScaler->m_LastScaleFactor);
}
} // namespace UISizeFitterTests
