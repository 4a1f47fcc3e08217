// The clip stack: pushes and pops re-express the event's mouse, cut by the
// parent, scroll; misuse is logged and repaired; the GUI matrix and the
// shaders' clip matrix.
#include "IMGUITestSupport.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/Support/SizedScreen.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
class GUIClipTest : public IMGUITest
{
protected:
    InputEventRecord& Begin(int type, float x, float y, float dx = 0.0f, float dy = 0.0f)
    {
        InputEventRecord& event = *GetGUIState().currentEvent;
        event = MakeEvent(type, x, y);
        event.delta = Vector2f(dx, dy);
        GUIClip::BeginClipPass(event);
        return event;
    }
    static const GUIClipEntry& Top() { return GetGUIState().clip.stack.back(); }
};

TEST_F(GUIClipTest, APushReExpressesTheMouseUntilItsPop)
{
    InputEventRecord& event = Begin(kEventMouseDown, 15, 20, 2, 3);
    EXPECT_EQ(Vector2f(15, 20), event.mousePosition);
    GUIClip::Push(event, Rectf(10, 10, 50, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_EQ(Rectf(10, 10, 50, 50), Top().physicalRect);
    EXPECT_EQ(Vector2f(5, 10), event.mousePosition);
    EXPECT_EQ(Vector2f(2, 3), event.delta);
    EXPECT_EQ(1, GetGUIState().clip.mouseInClip);
    EXPECT_EQ(kEventMouseDown, GetEventType());
    EXPECT_EQ(Rectf(0, 0, 50, 50), GetGUIState().clip.visibleRect);
    // Nested with a scroll.
    GUIClip::Push(event, Rectf(20, 0, 10, 10), Vector2f(-4, 0), Vector2f(0, 0), false);
    EXPECT_EQ(Rectf(30, 10, 10, 10), Top().physicalRect);
    EXPECT_EQ(Vector2f(-11, 10), event.mousePosition);
    EXPECT_EQ(0, GetGUIState().clip.mouseInClip);
    EXPECT_EQ(kEventIgnore, GetEventType());
    GUIClip::Pop(event);
    GUIClip::Pop(event);
    EXPECT_EQ(Vector2f(15, 20), event.mousePosition);
    ReportCapture capture;
    GUIClip::EndClipPass(event);
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_EQ(Vector2f(15, 20), event.mousePosition);
}

TEST_F(GUIClipTest, AParentCutsItsChildrenAndTheCutMovesTheScroll)
{
    // The mouse lies where the child outside the parent would be, unclipped.
    InputEventRecord& event = Begin(kEventMouseDown, 305, 305);
    GUIClip::Push(event, Rectf(100, 100, 50, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    // Five left of the parent's visible area: cut at its edge, the cut added
    // to the child's own scroll.
    for (float ownScroll : {0.0f, 3.0f})
    {
        GUIClip::Push(event, Rectf(-5, 10, 20, 20), Vector2f(ownScroll, 0), Vector2f(0, 0), false);
        EXPECT_EQ(Rectf(100, 110, 15, 20), Top().physicalRect);
        EXPECT_EQ(Vector2f(ownScroll - 5.0f, 0), Top().scrollOffset);
        GUIClip::Pop(event);
    }
    // Entirely outside: nothing is visible and the mouse is never inside.
    GUIClip::Push(event, Rectf(200, 200, 20, 20), Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_EQ(0.0f, Top().physicalRect.width);
    EXPECT_EQ(0.0f, Top().physicalRect.height);
    EXPECT_EQ(0, GetGUIState().clip.mouseInClip);
    EXPECT_EQ(kEventIgnore, GetEventType());
    GUIClip::Pop(event);
    // The render offset, added to the parent's or reset.
    GUIClip::Push(event, Rectf(10, 10, 20, 20), Vector2f(0, 0), Vector2f(1, 2), false);
    EXPECT_EQ(Vector2f(1, 2), Top().renderOffset);
    GUIClip::Push(event, Rectf(1, 1, 5, 5), Vector2f(0, 0), Vector2f(1, 1), true);
    EXPECT_EQ(Vector2f(112, 112), Top().renderOffset);
}

TEST_F(GUIClipTest, AScrollWheelKeepsItsDelta)
{
    InputEventRecord& event = Begin(kEventScrollWheel, 15, 20, 0, -3);
    GUIClip::Push(event, Rectf(10, 10, 50, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    GUIClip::SetGUIMatrix(event, scale);
    EXPECT_EQ(Vector2f(0, -3), event.delta);
    EXPECT_EQ(Vector2f(-2.5f, 0), event.mousePosition);
}

TEST_F(GUIClipTest, MisuseIsLoggedAndRepaired)
{
    ReportCapture capture;
    InputEventRecord& event = Begin(kEventMouseDown, 0, 0);
    GUIClip::Pop(event);
    EXPECT_EQ(1, capture.CountContaining("Invalid GUIClip stack popping"));
    EXPECT_EQ(1u, GetGUIState().clip.stack.size());

    Matrix4x4f flat;
    flat.SetScale(Vector3f(1, 1, 0));
    GUIClip::SetGUIMatrix(event, flat);
    EXPECT_EQ(1, capture.CountContaining(
                     "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be "
                     "invertible. Did you scale by 0 on Z-axis?"));
    EXPECT_TRUE(GUIClip::GetGUIMatrix().IsIdentity(0.0f));

    GUIClip::Push(event, Rectf(0, 0, 5, 5), Vector2f(0, 0), Vector2f(0, 0), false);
    GUIClip::EndClipPass(event);
    EXPECT_EQ(1, capture.CountContaining(
                     "GUI Error: You are pushing more GUIClips than you are popping. Make sure "
                     "they are balanced)"));
    GUIClip::ClearStack(event);
    GUIClip::EndClipPass(event);
    EXPECT_EQ(1, capture.CountContaining(
                     "GUI Error: You are popping more GUIClips than you are pushing. Make sure "
                     "they are balanced)"));
    GUIClip::Push(event, Rectf(0, 0, 5, 5), Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_EQ(1, capture.CountContaining("GUIClip pushing empty stack not allowed."));
    // Ignored and used events are not checked.
    event.type = kEventUsed;
    GUIClip::EndClipPass(event);
    EXPECT_EQ(5u, capture.Messages().size());
}

TEST_F(GUIClipTest, AnUnbalancedOnGUIIsReportedAndTheNextStartsFromTheRoot)
{
    AddGUIBehaviour("Pusher",
                    []
                    {
                        GUIClip::Push(*GetGUIState().currentEvent, Rectf(5, 5, 10, 10),
                                      Vector2f(0, 0), Vector2f(0, 0), false);
                    });
    std::size_t depth = 0;
    AddGUIBehaviour("Next", [&depth] { depth = GetGUIState().clip.stack.size(); });
    ReportCapture capture;
    Dispatch(MakeEvent(kEventKeyDown));
    EXPECT_EQ(2, capture.CountContaining("You are pushing more GUIClips than you are popping"));
    EXPECT_EQ(1u, depth);
}

// On a repaint each clip loads the device: the whole screen as viewport, a
// projection that puts the clip's content at its place on the screen, and
// the shaders' clip matrix. Real GLES on Mesa.
class GUIClipDeviceTest : public GUIClipTest
{
protected:
    void SetUp() override
    {
        GUIClipTest::SetUp();
        m_Device = CreateMesaDeviceForTests(kWidth, kHeight);
        InitScreenManager(std::make_unique<SizedScreen>(kWidth, kHeight));
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        if (m_Device != nullptr)
            DestroyMesaDeviceForTests();
        GUIClipTest::TearDown();
    }
    // Normalised device coordinates of a content point.
    Vector2f ToDevice(const Vector2f& p) const
    {
        Matrix4x4f m;
        MulMatrix4x4(m_Device->GetProjectionMatrix(), m_Device->GetViewMatrix(), m);
        const float x = m[0] * p.x + m[4] * p.y + m[12];
        const float y = m[1] * p.x + m[5] * p.y + m[13];
        const float w = m[3] * p.x + m[7] * p.y + m[15];
        return Vector2f(x / w, y / w);
    }
    static Vector2f ScreenToDevice(float x, float y)
    {
        return Vector2f(-1.0f + 2.0f * x / kWidth, 1.0f - 2.0f * y / kHeight);
    }
    const Matrix4x4f& ClipMatrix() const
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinMatrix("_GUIClipTextureMatrix", &index));
        return m_Device->GetBuiltinParamValues().GetMatrixParam(index);
    }

    static constexpr int kWidth = 480;
    static constexpr int kHeight = 320;
    GfxDeviceGLES* m_Device = nullptr;
};

TEST_F(GUIClipDeviceTest, ARepaintLoadsTheClipsProjectionAndClipMatrix)
{
    ASSERT_NE(nullptr, m_Device);
    InputEventRecord& event = Begin(kEventRepaint, 0, 0);
    // The root maps the GUI's corners to the surface's top left and bottom
    // right in device coordinates.
    EXPECT_NEAR(-1.0f, ToDevice(Vector2f(0, 0)).x, 1e-5f);
    EXPECT_NEAR(1.0f, ToDevice(Vector2f(0, 0)).y, 1e-5f);
    EXPECT_NEAR(1.0f, ToDevice(Vector2f(kWidth, kHeight)).x, 1e-5f);
    EXPECT_NEAR(-1.0f, ToDevice(Vector2f(kWidth, kHeight)).y, 1e-5f);

    GUIClip::Push(event, Rectf(10, 20, 50, 30), Vector2f(0, -5), Vector2f(0, 0), false);
    EXPECT_EQ((GfxRectInt{0, 0, kWidth, kHeight}), m_Device->GetViewport());
    // Scrolled by (0, -5), the content origin is content (0, 5): the clip's
    // top left on the screen.
    const Vector2f topLeft = ToDevice(Vector2f(0, 5));
    const Vector2f expected = ScreenToDevice(10, 20);
    EXPECT_NEAR(expected.x, topLeft.x, 1e-5f);
    EXPECT_NEAR(expected.y, topLeft.y, 1e-5f);
    const Vector2f bottomRight = ToDevice(Vector2f(50, 35));
    EXPECT_NEAR(ScreenToDevice(60, 50).x, bottomRight.x, 1e-5f);
    EXPECT_NEAR(ScreenToDevice(60, 50).y, bottomRight.y, 1e-5f);
    EXPECT_TRUE(m_Device->GetViewMatrix().IsIdentity(0.0f));

    // The visible rect (0, 5, 50, 30) spans the clip texture's inside.
    const Matrix4x4f& clip = ClipMatrix();
    EXPECT_FLOAT_EQ(0.875f / 50.0f, clip.Get(0, 0));
    EXPECT_FLOAT_EQ(0.0625f, clip.Get(0, 3));
    EXPECT_FLOAT_EQ(0.875f / 30.0f, clip.Get(1, 1));
    EXPECT_FLOAT_EQ(0.0625f - 5.0f * 0.875f / 30.0f, clip.Get(1, 3));
    EXPECT_EQ(1.0f, clip.Get(2, 3));
    EXPECT_EQ(1.0f, clip.Get(3, 3));
    EXPECT_EQ(Rectf(0, 5, 50, 30), GUIClip::GetGUIClipRect());

    // A rect without width cuts everything away.
    GUIClip::SetGUIClipRect(Rectf(0, 0, 0, 4));
    EXPECT_EQ(std::numeric_limits<float>::infinity(), ClipMatrix().Get(0, 0));
}

TEST_F(GUIClipDeviceTest, OnlyARepaintTouchesTheDevice)
{
    ASSERT_NE(nullptr, m_Device);
    m_Device->SetViewport(GfxRectInt{1, 2, 3, 4});
    InputEventRecord& event = Begin(kEventMouseDown, 0, 0);
    GUIClip::Push(event, Rectf(10, 20, 50, 30), Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_EQ((GfxRectInt{1, 2, 3, 4}), m_Device->GetViewport());
}
} // namespace
