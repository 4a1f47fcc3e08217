// The immediate-mode GUI's drawing in the whole player on a 480 x 320 Mesa
// surface: the clip texture and the GUI materials, quads and clipping, the
// style's backgrounds, tints and text in real fonts (FreeType renders the
// reference), the selection, cursor and composition underline, measuring,
// and a modal window's background. Pixels are read back, GUI y = 319 - the
// GL row.
#include "Classes/Player/PlayerStages.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/GUI/DrawGUITexture.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIDrawingResources.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "tests/Classes/Shell/FreeTypeInk.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Draws GUI styles, quads, text and a window directly into a device frame and compares the pixels
// with known colours, with whole-pixel rects or with FreeType's own ink. A GUIFrame opens the
// frame and the clip pass and closes both when it goes out of scope; between those points a test
// draws, captures, and then queries the captured copy. Enabled flag, hot control, default font and
// window registry live in global state, so what a draw needs changed is set just before it and
// mostly put back right after. As the player starts once per process, tests that find it already
// started skip themselves.
constexpr int kWidth = 480;
constexpr int kHeight = 320;

// Channels are plain ints so that differences can go negative without wrapping.
struct RGB
{
    int r, g, b;
};

// One repaint on the screen: the frame cleared to the colour, the clip pass
// of the GUI state's own event around it.
class GUIFrame
{
public:
    // The event is the GUI state's current one, held by reference, so type and mouse are changed
    // for everything that reads it. The default mouse lies off the surface, so no control is
    // hovered unless a test asks for it.
    explicit GUIFrame(const ColorRGBAf& clear, const Vector2f& mouse = Vector2f(-100.0f, -100.0f))
        : m_Event(*GetGUIState().currentEvent)
    {
        // Type and mouse have to be set before the clip pass begins, since that call is given the
        // event.
        m_Event.type = kEventRepaint;
        m_Event.mousePosition = mouse;
        GfxDevice& device = GetGfxDevice();
        device.BeginFrame();
        device.SetViewport(GfxRectInt{0, 0, kWidth, kHeight});
        device.Clear(kGfxClearAll, clear, 1.0f, 0);
        GUIClip::BeginClipPass(m_Event);
    }
    ~GUIFrame()
    {
        // Closes in the reverse order of the constructor: the clip pass lies inside the device
        // frame.
        GUIClip::EndClipPass(m_Event);
        GetGfxDevice().EndFrame();
    }
    // A copy would end the same clip pass and device frame a second time.
    GUIFrame(const GUIFrame&) = delete;
    GUIFrame& operator=(const GUIFrame&) = delete;

    InputEventRecord& Event() { return m_Event; }
    // Has to run after the drawing, while the frame is open, and before At or Box, which read the
    // copy and find it empty until then. A failed assertion here leaves this method, not the
    // calling test.
    void Capture()
    {
        m_Pixels.assign(std::size_t(kWidth * kHeight * 4), 0);
        ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kWidth, kHeight, m_Pixels.data()));
    }
    // x and y in GUI pixels (y down).
    RGB At(int x, int y) const
    {
        // Flips the row: GUI (0, 0) is row 319 of the buffer, at byte 319 * 480 * 4 = 612480. The
        // range is not checked.
        const std::uint8_t* p = &m_Pixels[std::size_t(((kHeight - 1 - y) * kWidth + x) * 4)];
        return RGB{p[0], p[1], p[2]};
    }
    // The box of the pixels the test picks inside the area; width 0 for none.
    template <class Pick> Rectf Box(const Rectf& area, Pick pick) const
    {
        // Edges start beyond the opposite side so the first hit sets all four. The area's limits
        // are cut to whole pixels and the far ones are excluded: y = 20.7 with height 10 looks at
        // rows 20 to 29.
        int left = kWidth, top = kHeight, right = -1, bottom = -1;
        for (int y = int(area.y); y < int(area.y + area.height); ++y)
            for (int x = int(area.x); x < int(area.x + area.width); ++x)
                if (pick(At(x, y)))
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0)
            return Rectf();
        return Rectf(float(left), float(top), float(right - left + 1), float(bottom - top + 1));
    }

private:
    // Not owned; it belongs to the GUI state and outlives the frame.
    InputEventRecord& m_Event;
    std::vector<std::uint8_t> m_Pixels;
};

// Each channel has to be within the tolerance by itself, so 153 matches 151 to 155 and a large
// error in one channel is not hidden by the others.
bool Near(const RGB& a, const RGB& b, int tolerance = 2)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}
std::string Show(const RGB& c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

const RGB kWhite{255, 255, 255};
const RGB kBlue{0, 0, 255};
const RGB kRed{255, 0, 0};
const RGB kGreen{0, 255, 0};

// A texture of the size filled by the rule, point-filtered.
template <class Rule> Texture2D* MakeTexture(int width, int height, Rule rule)
{
    // Returns null if the object or its storage cannot be made, which the callers assert on. Some
    // callers destroy their texture on purpose to leave a dangling ID.
    Texture2D* texture = NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemBaseObject);
    if (texture == nullptr || !texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0))
        return nullptr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            texture->SetPixel(0, x, y, rule(x, y));
    // Point filtering keeps neighbouring texels from blending when the texture is stretched, so
    // pixels can be compared with the exact colours.
    texture->SetFilterMode(0);
    // Comes after all SetPixel calls, as it passes the finished image on.
    texture->UpdateImageData(false, false);
    return texture;
}

// A 12 x 12 frame: 4 x 4 red corners, green edges, a blue centre.
Texture2D* MakeNineSlice()
{
    return MakeTexture(12, 12,
                       [](int x, int y)
                       {
                           // Texels 0 to 3 and 8 to 11 are edge, 4 to 7 middle: (1, 9) is a red
                           // corner, (2, 6) a green edge, (5, 5) blue. The pattern is the same
                           // upside down, so the direction of the texture's rows does not matter.
                           const bool edgeX = x < 4 || x >= 8, edgeY = y < 4 || y >= 8;
                           if (edgeX && edgeY)
                               return ColorRGBAf(1, 0, 0, 1);
                           if (edgeX || edgeY)
                               return ColorRGBAf(0, 1, 0, 1);
                           return ColorRGBAf(0, 0, 1, 1);
                       });
}

GUIContent Text(const char* text)
{
    GUIContent content;
    content.text = UTF16String(text);
    return content;
}

// Matches the threshold in FreeTypeInk: black at coverage 41 over white leaves 255 - 41 = 214,
// which is dark, and coverage 40 leaves 215, which is not. Change one and the other has to follow,
// or the boxes stop being comparable.
bool Dark(const RGB& c)
{
    return c.r < 215 && c.g < 215 && c.b < 215;
}

// A fatal failure in Start returns from there alone, so the tests ask HasFatalFailure right after
// this call.
void StartPlayer()
{
    InProcessPlayer::Start(ORVIX_SAMPLE_BUNDLE, kWidth, kHeight);
}

void StopPlayer()
{
    // The request takes effect in a frame, so one is run before the player is forgotten.
    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}

// The script's setter, called as a script would; its boolean is passed as a 32-bit integer, 1 or
// 0.
ScriptBinding<void(std::int32_t)>
    s_SetTextFieldInput("OrvixEngine.GUIUtility::set_textFieldInput(System.Boolean)");

// Counts by name among all loaded textures, so a second clip texture would show up even if the
// getter kept returning the first.
int CountClipTextures()
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    ListObjectsOfClass(Texture2D::kClassID, textures, false);
    return int(std::count_if(textures.begin(), textures.end(),
                             [](Object* o) {
                                 return std::string(static_cast<Texture2D*>(o)->GetName()) ==
                                        "OrvixGUIClip";
                             }));
}
} // namespace

// Starts with resources, because the count of 0 holds only until something asks for a GUI
// material. Then all drawing cases go into one frame at separate places and are checked from a
// single capture.
TEST(IMGUIPlayer, TheClipTextureComesWithTheFirstMaterialAndQuadsAreExactAndClipped)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartPlayer();
    ASSERT_FALSE(HasFatalFailure());

    // Asking for a material before any drawing makes the clip texture, once.
    EXPECT_EQ(0, CountClipTextures());
    // This call is what creates the clip texture. The two other materials below have to reuse it,
    // so the count stays at 1.
    ASSERT_NE(nullptr, GetBlitMaterial());
    EXPECT_EQ(1, CountClipTextures());
    ASSERT_NE(nullptr, GetClipMaterial());
    ASSERT_NE(nullptr, GetClipTextMaterial());
    EXPECT_EQ(1, CountClipTextures());
    Texture2D* clip = GetGUIClipTexture();
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(kTexFormatAlpha8, clip->GetTextureFormat());
    EXPECT_EQ(61, clip->GetHideFlags());
    // Three samples fix the shape of the mask: clear at the left rim and at (15, 15), opaque one
    // texel in from the corner.
    EXPECT_EQ(0.0f, clip->GetPixel(0, 0, 7).a);
    EXPECT_EQ(1.0f, clip->GetPixel(0, 1, 1).a);
    EXPECT_EQ(0.0f, clip->GetPixel(0, 15, 15).a);
    const Glintform::PropertySheet* globals = GetGlobalShaderState().GetProperties();
    ASSERT_NE(nullptr, globals);
    // The shader reads the texture from the global properties, so existing is not enough: it has
    // to be found there under its name. An index of 0 or more means found.
    EXPECT_GE(
        globals->FindTexture(Glintform::FastPropertyName{GetPropertyNameID("_GUIClipTexture")}), 0);

    {
        // Blue stands out from the white and the red drawn here, so the boxes below can also be
        // asked for anything that is not background.
        GUIFrame frame(ColorRGBAf(0, 0, 1, 1));
        // The pixel-centre correction: exact edges.
        DrawGUITexture(Rectf(10, 20, 30, 40), GetWhiteTexture(), ColorRGBA32(255, 255, 255, 255),
                       GetClipMaterial());
        // Only what lies inside a pushed clip.
        GUIClip::Push(frame.Event(), Rectf(100, 100, 20, 20), Vector2f(0, 0), Vector2f(0, 0),
                      false);
        // In screen terms the quad covers 90 to 149 both ways; the clip leaves 100 to 119.
        DrawGUITexture(Rectf(-10, -10, 60, 60), GetWhiteTexture(), ColorRGBA32(255, 255, 255, 255),
                       GetClipMaterial());
        GUIClip::Pop(frame.Event());
        // The blit material neither blends nor clips: half-alpha red lands as
        // red over the whole quad.
        GUIClip::Push(frame.Event(), Rectf(300, 200, 20, 20), Vector2f(0, 0), Vector2f(0, 0),
                      false);
        // Local (-10, -10) is (290, 190) on the screen, and the full 40 x 40 is expected although
        // the clip is 20 x 20.
        DrawGUITexture(Rectf(-10, -10, 40, 40), GetWhiteTexture(), ColorRGBA32(255, 0, 0, 128),
                       GetBlitMaterial());
        GUIClip::Pop(frame.Event());
        // A background inside a clip of zero width draws nothing.
        GUIStyle framed;
        Texture2D* nine = MakeNineSlice();
        ASSERT_NE(nullptr, nine);
        framed.m_Normal.m_Background.instanceID = nine->GetInstanceID();
        // Height alone must not let anything through: the clip is 40 high but has no width, and
        // the style drawn into it has a working background.
        GUIClip::Push(frame.Event(), Rectf(200, 10, 0, 40), Vector2f(0, 0), Vector2f(0, 0), false);
        IMGUI::Draw(framed, Rectf(0, 0, 30, 30), GUIContent(), false, false, false, false);
        GUIClip::Pop(frame.Event());
        // Negative and NaN sizes draw nothing; nor does a background that
        // no longer resolves.
        IMGUI::Draw(framed, Rectf(230, 40, -20, 20), GUIContent(), false, false, false, false);
        IMGUI::Draw(framed, Rectf(230, 40, std::nanf(""), 20), GUIContent(), false, false, false,
                    false);
        Texture2D* gone = MakeNineSlice();
        ASSERT_NE(nullptr, gone);
        GUIStyle dangling;
        dangling.m_Normal.m_Background.instanceID = gone->GetInstanceID();
        // Destroyed after its ID was stored, so the style names a texture that cannot be found any
        // more.
        DestroyObjectNow(gone);
        IMGUI::Draw(dangling, Rectf(250, 40, 30, 30), GUIContent(), false, false, false, false);
        frame.Capture();

        EXPECT_EQ(Rectf(10, 20, 30, 40),
                  frame.Box(Rectf(0, 0, 90, 90), [](const RGB& c) { return Near(c, kWhite); }));
        EXPECT_EQ(Rectf(100, 100, 20, 20),
                  frame.Box(Rectf(90, 90, 60, 60), [](const RGB& c) { return Near(c, kWhite); }));
        // This one area takes in the zero-width clip, the negative and NaN rects and the dangling
        // background, so a stray pixel from one of them fails it.
        EXPECT_EQ(
            0.0f,
            frame.Box(Rectf(150, 0, 150, 90), [](const RGB& c) { return !Near(c, kBlue); }).width);
        EXPECT_EQ(Rectf(290, 190, 40, 40),
                  frame.Box(Rectf(270, 170, 80, 80), [](const RGB& c) { return Near(c, kRed); }));
        // Blending would have left about (128, 0, 127), which is not red. With the red box and the
        // not-blue box equal, there is no blended pixel at the quad's edges either.
        EXPECT_EQ(Rectf(290, 190, 40, 40),
                  frame.Box(Rectf(270, 170, 80, 80), [](const RGB& c) { return !Near(c, kBlue); }));
    }
    StopPlayer();
}

// The draws sit far enough apart in one frame that each check looks at an area of its own.
TEST(IMGUIPlayer, StylesDrawTheirNineSlicedBackgroundTheirTintsAndBlackTextWhenNew)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartPlayer();
    ASSERT_FALSE(HasFatalFailure());
    Texture2D* nine = MakeNineSlice();
    Texture2D* plain =
        MakeTexture(4, 4, [](int, int) { return ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f); });
    Texture2D* other = MakeTexture(4, 4, [](int, int) { return ColorRGBAf(0, 1, 0, 1); });
    ASSERT_TRUE(nine != nullptr && plain != nullptr && other != nullptr);
    {
        GUIFrame frame(ColorRGBAf(1, 1, 1, 1));
        GUIStyle framed;
        framed.m_Normal.m_Background.instanceID = nine->GetInstanceID();
        // The offsets are in the order left, right, top, bottom. 4 on each side equals the
        // texture's corner size, so the corners keep their 4 pixels and the rest is stretched.
        framed.m_Border = RectOffset{4, 4, 4, 4};
        IMGUI::Draw(framed, Rectf(100, 100, 100, 40), GUIContent(), false, false, false, false);
        GUIStyle grown = framed;
        // 5 on the left makes the background start at x = 95 while the style's rect still starts
        // at 100.
        grown.m_Overflow = RectOffset{5, 0, 0, 0};
        IMGUI::Draw(grown, Rectf(100, 200, 100, 40), GUIContent(), false, false, false, false);

        // Disabled: the normal state even where the active one would show,
        // at half alpha.
        GUIStyle button;
        button.m_Normal.m_Background.instanceID = plain->GetInstanceID();
        button.m_Active.m_Background.instanceID = other->GetInstanceID();
        button.m_Hover.m_Background.instanceID = other->GetInstanceID();
        // A global switch, so it goes back to 1 right after the draw; left at 0 it would dim the
        // styles that follow.
        GetGUIState().enabled = 0;
        IMGUI::Draw(button, Rectf(300, 100, 40, 20), GUIContent(), true, true, false, false);
        GetGUIState().enabled = 1;

        // A new style: no background, black text.
        IMGUI::Draw(GUIStyle(), Rectf(300, 200, 100, 40), Text("HI"), false, false, false, false);

        // A fixed size replaces the rect's; the rect is snapped to whole
        // pixels; a rect below the clip's visible area is culled even when
        // its overflow would reach in, one inside it draws its overflow.
        GUIStyle orange;
        orange.m_Normal.m_Background.instanceID = plain->GetInstanceID();
        GUIStyle fixed = orange;
        // The 40 x 40 rect keeps its corner, and the style's 10 x 8 replaces its size.
        fixed.m_FixedWidth = 10;
        fixed.m_FixedHeight = 8;
        IMGUI::Draw(fixed, Rectf(400, 240, 40, 40), GUIContent(), false, false, false, false);
        // The edges are rounded, not the size: 400.4 to 410.6 becomes 400 to 411, 11 wide, and
        // 260.6 to 265.9 becomes 261 to 266, 5 high. Rounding the width 10.2 itself would give 10.
        IMGUI::Draw(orange, Rectf(400.4f, 260.6f, 10.2f, 5.3f), GUIContent(), false, false, false,
                    false);
        GUIStyle reaching = orange;
        reaching.m_Overflow = RectOffset{0, 0, 30, 0};
        GUIClip::Push(frame.Event(), Rectf(390, 272, 90, 48), Vector2f(0, 0), Vector2f(0, 0),
                      false);
        // On the screen this rect starts at (400, 315), inside the clip. Its overflow lifts the
        // top to 285, and the clip ends at 320, which gives the 35 rows expected below.
        IMGUI::Draw(reaching, Rectf(10, 43, 10, 10), GUIContent(), false, false, false, false);
        // Local y = 58 is past the clip's height of 48. The overflow would bring the top up to 28,
        // inside the clip, but the rect without overflow decides.
        IMGUI::Draw(reaching, Rectf(60, 58, 10, 10), GUIContent(), false, false, false, false);
        GUIClip::Pop(frame.Event());
        frame.Capture();

        // Points at the inner and outer limits of the 4-pixel corners: x 100 to 103 on the left,
        // 196 to 199 on the right. Stretched corners would reach past them, and shrunken ones
        // would miss them.
        for (const auto& [x, y] :
             {std::pair{100, 100}, {103, 103}, {196, 100}, {199, 139}, {100, 136}})
            EXPECT_TRUE(Near(frame.At(x, y), kRed)) << x << "," << y << " " << Show(frame.At(x, y));
        // (104, 104) and (195, 135) are the first and last pixels of the stretched middle.
        for (const auto& [x, y] : {std::pair{104, 104}, {150, 120}, {195, 135}})
            EXPECT_TRUE(Near(frame.At(x, y), kBlue))
                << x << "," << y << " " << Show(frame.At(x, y));
        EXPECT_TRUE(Near(frame.At(150, 101), kGreen)) << "an edge";
        EXPECT_TRUE(Near(frame.At(99, 120), kWhite)) << "nothing left of the rect";
        EXPECT_TRUE(Near(frame.At(95, 200), kRed)) << "the overflow moves the corner";
        EXPECT_TRUE(Near(frame.At(97, 220), kGreen));
        EXPECT_TRUE(Near(frame.At(94, 220), kWhite));

        // Half the texture's colour plus half the white behind it gives (255, 204, 153). The
        // active or hover texture at half alpha would be greenish instead, about (128, 255, 128).
        const RGB half{int(std::lround(255 * 0.5 + 255 * 0.5)),
                       int(std::lround(0.6 * 255 * 0.5 + 255 * 0.5)),
                       int(std::lround(0.2 * 255 * 0.5 + 255 * 0.5))};
        EXPECT_TRUE(Near(frame.At(320, 110), half)) << Show(frame.At(320, 110));

        // Anti-aliased stems: some ink, the darkest of it near black.
        int ink = 0;
        int darkest = 255;
        bool onlyGrey = true;
        for (int y = 200; y < 240; ++y)
            for (int x = 300; x < 400; ++x)
            {
                const RGB c = frame.At(x, y);
                ink += c.r < 200 ? 1 : 0;
                darkest = std::min(darkest, c.r);
                // Equal channels rule out a tint and a coloured background; the allowance of 3
                // covers rounding in the blend.
                onlyGrey = onlyGrey && std::abs(c.r - c.g) <= 3 && std::abs(c.r - c.b) <= 3;
            }
        EXPECT_GT(ink, 20);
        EXPECT_LT(darkest, 80);
        EXPECT_TRUE(onlyGrey) << "black text over white, no background";

        // The texel (1.0, 0.6, 0.2) in bytes: 0.6 * 255 = 153 and 0.2 * 255 = 51.
        const RGB orangeTexel{255, 153, 51};
        const auto isOrange = [&](const RGB& c) { return Near(c, orangeTexel); };
        EXPECT_EQ(Rectf(400, 240, 10, 8), frame.Box(Rectf(390, 235, 90, 20), isOrange));
        EXPECT_EQ(Rectf(400, 261, 11, 5), frame.Box(Rectf(390, 256, 90, 14), isOrange));
        EXPECT_EQ(Rectf(400, 285, 10, 35), frame.Box(Rectf(395, 272, 25, 48), isOrange));
        EXPECT_EQ(0.0f, frame.Box(Rectf(440, 272, 40, 48), isOrange).width) << "culled";
    }
    StopPlayer();
}

namespace
{
// The eight states of a style, each a solid colour, in the record's order.
const RGB kStateColours[8] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255}, {255, 255, 0},
                              {255, 0, 255}, {0, 255, 255}, {128, 0, 0}, {0, 0, 128}};

// The index of the state whose colour the pixel shows; -1 for none.
int StateShown(const RGB& c)
{
    // The colours lie much further apart than the tolerance of Near, so at most one can match, and
    // the white background matches none.
    for (int i = 0; i < 8; ++i)
        if (Near(c, kStateColours[i]))
            return i;
    return -1;
}
} // namespace

// Covers both ways of choosing a state: with the flags passed in, and with a control ID from which
// hover, active and focus are worked out. As each state has a colour of its own, a single pixel
// tells which one was drawn.
TEST(IMGUIPlayer, TheDrawnStateFollowsHoverActiveFocusOnAndTheHotControl)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartPlayer();
    ASSERT_FALSE(HasFatalFailure());
    Texture2D* textures[8] = {};
    for (int i = 0; i < 8; ++i)
    {
        const RGB c = kStateColours[i];
        // The colour is captured by value, since c is a new variable in each round.
        textures[i] = MakeTexture(
            2, 2,
            [c](int, int) { return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1); });
        ASSERT_NE(nullptr, textures[i]);
    }
    GUIStyle full;
    // Has to keep the order of kStateColours, because the index ties the two together: entry 5 is
    // onHover and shows as (0, 255, 255).
    GUIStyleState* fullStates[8] = {&full.m_Normal,   &full.m_Hover,    &full.m_Active,
                                    &full.m_Focused,  &full.m_OnNormal, &full.m_OnHover,
                                    &full.m_OnActive, &full.m_OnFocused};
    for (int i = 0; i < 8; ++i)
        fullStates[i]->m_Background.instanceID = textures[i]->GetInstanceID();
    // Only normal, hover and onHover have a background.
    GUIStyle sparse;
    // Copies the texture IDs as well, so the colours keep the same index in both styles. The other
    // five states stay without a background and have to fall back.
    sparse.m_Normal = full.m_Normal;
    sparse.m_Hover = full.m_Hover;
    sparse.m_OnHover = full.m_OnHover;

    struct Case
    {
        const GUIStyle* style;
        bool hover, active, on, focus, hoverAllowed;
        int shown;
    };
    // A row gives the flags and then the index expected: hover, active and on without focus lead
    // to 6, onActive. For the sparse style, on alone falls back to normal, while on with hover
    // finds its own background at 5.
    const Case cases[] = {
        {&full, false, false, false, false, true, 0},
        {&full, true, false, false, false, true, 1},
        {&full, true, true, false, false, true, 2},
        {&full, false, true, false, false, true, 0}, // active needs hover
        {&full, false, false, false, true, true, 3},
        {&full, true, true, false, true, true, 2}, // active before focus
        {&full, false, false, true, false, true, 4},
        {&full, true, false, true, false, true, 5},
        {&full, true, true, true, false, true, 6},
        {&full, false, false, true, true, true, 7},
        {&full, true, false, false, false, false, 0},  // hover not allowed
        {&sparse, true, true, false, false, true, 1},  // no active: hover
        {&sparse, false, false, false, true, true, 1}, // no focused: hover
        {&sparse, false, false, true, false, true, 0}, // no onNormal: normal
        {&sparse, true, false, true, false, true, 5},
    };
    {
        GUIFrame frame(ColorRGBAf(1, 1, 1, 1));
        for (std::size_t i = 0; i < std::size(cases); ++i)
        {
            const Case& c = cases[i];
            // Read from the global state during the draw, so it is set for each case and put back
            // to 1 after the loop.
            GetGUIState().controls->hoverAllowed = c.hoverAllowed ? 1 : 0;
            // Fifteen squares of 20 in steps of 30; the last ends at 450, inside the 480 of the
            // surface. The pixel read later, at 20 + 30 * i, is the middle of each.
            IMGUI::Draw(*c.style, Rectf(float(10 + 30 * i), 10, 20, 20), GUIContent(), c.hover,
                        c.active, c.on, c.focus);
        }
        GetGUIState().controls->hoverAllowed = 1;
        frame.Capture();
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(cases[i].shown, StateShown(frame.At(int(20 + 30 * i), 20))) << "case " << i;
    }

    // By control ID: hover while no control or this one is hot, active while
    // it is hot with the mouse inside, focused while it has the keyboard in
    // view. A mouse over the rect is marked used.
    struct IDCase
    {
        Vector2f mouse;
        std::int32_t hot, keyboard, focusInView;
        int shown, mouseUsed;
    };
    const Vector2f inside(110, 110), outside(300, 300);
    // The control drawn has ID 5. Hot control 9 therefore means that another one is held: hover is
    // refused and normal shows, yet the mouse over the rect still counts as used. With 5 hot, the
    // state is active inside the rect and normal outside it.
    const IDCase idCases[] = {
        {outside, 0, 0, 1, 0, 0}, {inside, 0, 0, 1, 1, 1},  {inside, 9, 0, 1, 0, 1},
        {inside, 5, 0, 1, 2, 1},  {outside, 5, 0, 1, 0, 0}, {outside, 0, 5, 1, 3, 0},
        {outside, 0, 5, 0, 0, 0},
    };
    GUIState& state = GetGUIState();
    for (std::size_t i = 0; i < std::size(idCases); ++i)
    {
        const IDCase& c = idCases[i];
        // Each case needs a frame of its own because the mouse position is fixed when the frame is
        // made.
        GUIFrame frame(ColorRGBAf(1, 1, 1, 1), c.mouse);
        state.controls->hotControl = c.hot;
        state.keyboardControl = c.keyboard;
        state.keyboardFocusInView = c.focusInView;
        // Cleared before the draw, so a 1 afterwards can only have come from this case.
        state.mouseUsed = 0;
        IMGUI::Draw(full, Rectf(100, 100, 20, 20), GUIContent(), 5, false);
        EXPECT_EQ(c.mouseUsed, state.mouseUsed) << "case " << i;
        // Released before the next round so that no control stays held or focused in the shared
        // state.
        state.controls->hotControl = 0;
        state.keyboardControl = 0;
        frame.Capture();
        EXPECT_EQ(c.shown, StateShown(frame.At(110, 110))) << "case " << i;
    }
    StopPlayer();
}

// Compares ink boxes, not single pixels, so small differences in antialiasing do not matter. The
// first frame settles font and placement; the second covers clipping, offsets, matrices and what
// happens when a font is gone.
TEST(IMGUIPlayer, LabelsInARealFontHaveFreeTypesInkAndTheBuiltInFontIsLiberationSans)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartPlayer();
    ASSERT_FALSE(HasFatalFailure());
    TextRenderingPrivate::Font* dejaVu =
        TextRenderingPrivate::CreateDynamicFont({"DejaVu Sans"}, 16);
    ASSERT_NE(nullptr, dejaVu);
    const char* kText = "Hello GUI, wide world";
    const Rectf dejaVuInk =
        FreeTypeInk("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16, kText);
    const Rectf liberationInk =
        FreeTypeInk("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 16, kText);
    ASSERT_GT(dejaVuInk.width, 20.0f);
    // Two fonts of nearly equal width would let a label in the wrong one pass the 1-pixel
    // tolerance below.
    ASSERT_GT(std::fabs(dejaVuInk.width - liberationInk.width), 3.0f) << "the two fonts tell apart";
    {
        GUIFrame frame(ColorRGBAf(1, 1, 1, 1));
        GUIStyle style;
        style.m_Font.instanceID = dejaVu->GetInstanceID();
        // Left 6, right 2, top 4, bottom 2: the text of the rect at (20, 40) starts at (26, 44),
        // the numbers checked below.
        style.m_Padding = RectOffset{6, 2, 4, 2};
        IMGUI::Draw(style, Rectf(20, 40, 300, 60), Text(kText), false, false, false, false);
        IMGUI::Draw(GUIStyle(), Rectf(20, 150, 300, 60), Text(kText), false, false, false, false);
        // An alignment the style does not know places at the upper left.
        GUIStyle unknown;
        unknown.m_Alignment = 12;
        IMGUI::Draw(unknown, Rectf(20, 240, 300, 60), Text(kText), false, false, false, false);
        frame.Capture();

        const Rectf ink = frame.Box(Rectf(0, 30, 400, 80), Dark);
        EXPECT_NEAR(dejaVuInk.width, ink.width, 1.0f);
        EXPECT_NEAR(dejaVuInk.height, ink.height, 1.0f);
        // The ink starts at the padded left (plus the first glyph's own
        // bearing), inside the first line.
        EXPECT_NEAR(26.0f + dejaVuInk.x, ink.x, 1.0f);
        EXPECT_GE(ink.y, 44.0f);
        EXPECT_LE(ink.y + ink.height, 44.0f + IMGUI::GetLineHeight(style) + 1.0f);

        const Rectf builtin = frame.Box(Rectf(0, 140, 400, 80), Dark);
        EXPECT_NEAR(liberationInk.width, builtin.width, 1.0f);
        EXPECT_NEAR(liberationInk.height, builtin.height, 1.0f);
        const Rectf unplaced = frame.Box(Rectf(0, 230, 400, 80), Dark);
        // Exact, since font and text are the same and the rect is moved down by whole pixels, from
        // 150 to 240.
        EXPECT_EQ(Rectf(builtin.x, builtin.y + 90.0f, builtin.width, builtin.height), unplaced);
    }
    {
        // A clipping style cuts its text at the padded rect, moved by the
        // content and clip offsets; without clipping the text runs on.
        GUIFrame frame(ColorRGBAf(1, 1, 1, 1));
        GUIStyle clipped;
        clipped.m_Font.instanceID = dejaVu->GetInstanceID();
        // In a rect 60 wide at x = 20, this leaves the text 26 to 78, and 78 is where the clipped
        // label has to end.
        clipped.m_Padding = RectOffset{6, 2, 4, 2};
        clipped.m_TextClipping = 1;
        GUIStyle overflowing = clipped;
        overflowing.m_TextClipping = 0;
        GUIStyle scrolled = clipped;
        // Moves the clip and not the text: the cut goes from 78 to 68 while the ink still starts
        // at the same x.
        scrolled.m_ClipOffset = Vector2f(-10, 0);
        GUIStyle moved = clipped;
        // Moves text and clip together: the start goes up by 8 and the cut from 78 to 86.
        moved.m_ContentOffset = Vector2f(8, 0);
        IMGUI::Draw(clipped, Rectf(20, 10, 60, 30), Text(kText), false, false, false, false);
        IMGUI::Draw(overflowing, Rectf(20, 50, 60, 30), Text(kText), false, false, false, false);
        IMGUI::Draw(scrolled, Rectf(20, 90, 60, 30), Text(kText), false, false, false, false);
        IMGUI::Draw(moved, Rectf(20, 130, 60, 30), Text(kText), false, false, false, false);

        // The view and world matrices are the caller's again after a text.
        GfxDevice& device = GetGfxDevice();
        Matrix4x4f world;
        world.SetTranslate(Vector3f(3, 4, 0));
        // A recognisable translation is set first, so a text draw that left its own matrix behind
        // would be caught by the comparison further down. The two labels drawn under it are
        // checked by width alone.
        device.SetWorldMatrix(world);
        const Matrix4x4f view = device.GetViewMatrix();
        // Without a font of its own a style takes the default GUI font, also
        // when its own font is gone; then the built-in one.
        TextRenderingPrivate::Font* gone =
            TextRenderingPrivate::CreateDynamicFont({"DejaVu Sans"}, 16);
        ASSERT_NE(nullptr, gone);
        GUIStyle orphan;
        orphan.m_Font.instanceID = gone->GetInstanceID();
        // Destroyed after its ID was stored: the style has a font set, but the ID leads nowhere.
        // This is a different case from a style with no font at all, and both are drawn below.
        DestroyObjectNow(gone);
        EXPECT_EQ(GetBuiltinFont(), IMGUI::GetStyleFont(orphan));
        IMGUI::SetDefaultFont(dejaVu->GetInstanceID());
        EXPECT_EQ(dejaVu, IMGUI::GetStyleFont(orphan));
        IMGUI::Draw(GUIStyle(), Rectf(20, 180, 300, 60), Text(kText), false, false, false, false);
        IMGUI::Draw(orphan, Rectf(20, 250, 300, 60), Text(kText), false, false, false, false);
        // The default font is global, so it is cleared again; the next check then finds the
        // built-in font.
        IMGUI::SetDefaultFont(kInstanceIDNone);
        EXPECT_EQ(GetBuiltinFont(), IMGUI::GetStyleFont(GUIStyle()));
        // Tolerance 0: the matrices have to be restored exactly, not merely come close after being
        // undone.
        EXPECT_TRUE(MatricesApproximatelyEqual(world, device.GetWorldMatrix(), 0.0f));
        EXPECT_TRUE(MatricesApproximatelyEqual(view, device.GetViewMatrix(), 0.0f));
        frame.Capture();

        const Rectf cut = frame.Box(Rectf(0, 0, 480, 45), Dark);
        EXPECT_NEAR(26.0f + dejaVuInk.x, cut.x, 1.0f);
        EXPECT_LE(cut.x + cut.width, 78.0f) << "the padded rect's right edge";
        // Guards against a clip that removes nearly everything, which would satisfy the upper
        // limit above just as well.
        EXPECT_GT(cut.width, 30.0f);
        const Rectf runOn = frame.Box(Rectf(0, 45, 480, 40), Dark);
        EXPECT_NEAR(dejaVuInk.width, runOn.width, 1.0f);
        const Rectf scrolledInk = frame.Box(Rectf(0, 85, 480, 40), Dark);
        EXPECT_NEAR(cut.x, scrolledInk.x, 1.0f);
        EXPECT_LE(scrolledInk.x + scrolledInk.width, 68.0f);
        const Rectf movedInk = frame.Box(Rectf(0, 125, 480, 40), Dark);
        EXPECT_NEAR(cut.x + 8.0f, movedInk.x, 1.0f);
        EXPECT_LE(movedInk.x + movedInk.width, 86.0f);
        // Ink beyond 78 proves that the clip moved with the text. Had the text moved alone, it
        // would still be cut at 78.
        EXPECT_GT(movedInk.x + movedInk.width, 78.0f);

        EXPECT_NEAR(dejaVuInk.width, frame.Box(Rectf(0, 170, 480, 70), Dark).width, 1.0f);
        EXPECT_NEAR(dejaVuInk.width, frame.Box(Rectf(0, 240, 480, 70), Dark).width, 1.0f)
            << "a font gone draws with the default";
    }
    StopPlayer();
}

// Ties three views of one layout together: the pixels drawn for selection and cursor, the
// conversion between index and position, and the measured sizes. The expected values come from the
// line height and from the padding, so they do not depend on the glyphs of the font in use.
TEST(IMGUIPlayer, SelectionsCursorsUnderlinesAndMeasuresFollowTheTextLayout)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartPlayer();
    ASSERT_FALSE(HasFatalFailure());
    GUIStyle style;
    const float line = IMGUI::GetLineHeight(style);
    ASSERT_GT(line, 10.0f) << "the built-in font";
    const ColorRGBAf red(1, 0, 0, 1);
    // Loose on purpose, since glyph edges blend with the selection behind them.
    const auto isRed = [](const RGB& c) { return c.r > 200 && c.g < 90 && c.b < 90; };
    // Line breaks count as characters: "a" is 0, the first break 3, "d" 4, "g" 8, and 11 is the
    // end of the text.
    const GUIContent lines = Text("abc\ndef\nghi");
    const Rectf kCursorRect(20, 130, 200, 60);
    const GUIContent wide = Text("WWWW");
    const Vector2f wideSize = IMGUI::CalcSize(style, wide);
    {
        GUIFrame frame(ColorRGBAf(1, 1, 1, 1));
        // Index 1 to index 9 (inside the third line), then to 8 (its start).
        IMGUI::DrawWithTextSelection(style, Rectf(20, 20, 200, 100), lines, false, false, false,
                                     true, false, 1, 9, red, red);
        IMGUI::DrawWithTextSelection(style, Rectf(250, 20, 200, 100), lines, false, false, false,
                                     true, false, 1, 8, red, red);
        // The cursor after a text that fills its field.
        const Rectf field(100, 200, std::floor(wideSize.x), std::floor(wideSize.y));
        // Equal indices mean that nothing is selected and a cursor is drawn instead.
        IMGUI::DrawWithTextSelection(style, field, wide, false, false, false, true, false, 4, 4,
                                     red, red);
        // The bare cursor before index 5 ("e" of the second line).
        IMGUI::DrawCursor(style, kCursorRect, lines, 5, red);
        frame.Capture();

        for (int row = 0; row < 3; ++row)
        {
            // Two pixels are left out at the top and bottom of each line, so that a neighbouring
            // line's selection cannot spill into the count.
            const Rectf band(20, 20 + row * line + 2, 200, line - 4);
            EXPECT_GT(frame.Box(band, isRed).width, 0.0f) << "line " << row;
            const Rectf short_(250, 20 + row * line + 2, 200, line - 4);
            EXPECT_EQ(row<2, frame.Box(short_, isRed).width> 0.0f) << "line " << row;
        }
        const int right = int(field.x + field.width);
        // The cursor has to be pulled back into the field's last column, and the three columns
        // beyond it must stay free.
        EXPECT_GT(frame.Box(Rectf(float(right - 1), field.y, 1, field.height), isRed).width, 0.0f);
        EXPECT_EQ(0.0f, frame.Box(Rectf(float(right), field.y, 3, field.height), isRed).width);

        const Vector2f at = IMGUI::GetCursorPixelPosition(style, kCursorRect, lines, 5);
        // Index 5 has "d" before it on its line, so the cursor cannot be at the left edge.
        EXPECT_GT(at.x, kCursorRect.x);
        EXPECT_NEAR(kCursorRect.y + line, at.y, 1.0f) << "the second line";
        const Rectf cursor = frame.Box(kCursorRect, isRed);
        EXPECT_NEAR(at.x, cursor.x, 1.0f);
        EXPECT_NEAR(at.y, cursor.y, 1.0f);
        EXPECT_LE(cursor.width, 2.0f);
        EXPECT_NEAR(line, cursor.height, 1.0f);
    }
    // Index to pixel and back, also with a content offset, which moves the
    // pixel positions.
    GUIStyle shifted;
    shifted.m_ContentOffset = Vector2f(5, 3);
    // Includes both sides of the first line break, 3 and 4, which lie on different lines, and 11,
    // behind the last letter.
    for (int index : {0, 2, 3, 4, 5, 8, 11})
    {
        const Vector2f p = IMGUI::GetCursorPixelPosition(style, kCursorRect, lines, index);
        EXPECT_EQ(p + Vector2f(5, 3),
                  IMGUI::GetCursorPixelPosition(shifted, kCursorRect, lines, index));
        // The returned position is the top of the line at the character's left edge. One pixel
        // right and half a line down is clearly within that line and still nearest to the same
        // index.
        const Vector2f probe = p + Vector2f(1.0f, line * 0.5f);
        EXPECT_EQ(index, IMGUI::GetCursorStringIndex(style, kCursorRect, lines, probe)) << index;
        EXPECT_EQ(index,
                  IMGUI::GetCursorStringIndex(shifted, kCursorRect, lines, probe + Vector2f(5, 3)))
            << index;
    }
    {
        // The composition underline at a large size: max(0.03 x line, 1) thick.
        GUIStyle big;
        big.m_FontSize = 100;
        // Green text tells the composition underline from the red passed for cursor and selection:
        // the line has to take the text's colour.
        big.m_Normal.m_TextColor = ColorRGBAf(0, 0.5f, 0, 1);
        const float bigLine = IMGUI::GetLineHeight(big);
        const float thickness = std::max(0.03f * bigLine, 1.0f);
        GUIFrame frame(ColorRGBAf(1, 1, 1, 1));
        // The second true, which the earlier calls leave false, has the range 0 to 2 treated as
        // composition text.
        IMGUI::DrawWithTextSelection(big, Rectf(10, 10, 460, 200), Text("oo"), false, false, false,
                                     true, true, 0, 2, red, red);
        frame.Capture();
        // Below the glyphs' baseline only the underline is green.
        const Rectf under =
            frame.Box(Rectf(10, 10 + bigLine * 0.85f, 460, bigLine * 0.25f),
                      [](const RGB& c) { return c.g > 60 && c.r < 100 && c.b < 100; });
        EXPECT_NEAR(thickness, under.height, 1.0f) << "line " << bigLine;
        // The underline ends at 0.95 of the line height. For a line of 115 it is 3.45 thick and
        // starts at 10 + 109.25 - 3.45 = 115.8.
        EXPECT_NEAR(10.0f + 0.95f * bigLine - thickness, under.y, 1.0f);
    }

    // Measuring; a font size above 500 measures as 500.
    GUIStyle huge;
    huge.m_FontSize = 900;
    GUIStyle largest;
    largest.m_FontSize = 500;
    EXPECT_FLOAT_EQ(IMGUI::GetLineHeight(largest), IMGUI::GetLineHeight(huge));
    EXPECT_FLOAT_EQ(IMGUI::CalcSize(largest, wide).y, IMGUI::CalcSize(huge, wide).y);
    GUIStyle padded;
    padded.m_Padding = RectOffset{1, 2, 3, 4};
    // Empty content still measures one line, so a field without text does not collapse; 7 is the
    // top and bottom padding, 3 + 4.
    EXPECT_FLOAT_EQ(IMGUI::GetLineHeight(padded) + 7.0f, IMGUI::CalcSize(padded, GUIContent()).y);
    const GUIContent words = Text("mmmm mmmm");
    // Taken before word wrap goes on, so it is the size of the text on a single line.
    const Vector2f one = IMGUI::CalcSize(padded, words);
    padded.m_WordWrap = true;
    float minWidth = 0.0f, maxWidth = 0.0f;
    IMGUI::CalcMinMaxWidth(padded, words, minWidth, maxWidth);
    EXPECT_FLOAT_EQ(one.x, maxWidth);
    // The narrowest width offered to wrapped text is 32 plus the horizontal padding, 1 + 2.
    EXPECT_FLOAT_EQ(32.0f + 3.0f, minWidth);
    // Gives the text half its one-line width and one pixel more. If one.x were 103, the inner
    // width would be 51: enough for one "mmmm", too little for both, so the text breaks once.
    const float twoLines = IMGUI::CalcHeight(padded, words, (one.x - 3.0f) * 0.5f + 3.0f + 1.0f);
    // Padding is taken off before doubling and added back once: with one.y = 25, two lines give 2
    // * 18 + 7 = 43.
    EXPECT_FLOAT_EQ(2.0f * (one.y - 7.0f) + 7.0f, twoLines);

    // Fixed sizes answer for themselves; a fixed width alone keeps the
    // measured height.
    GUIStyle fixedWidth = padded;
    fixedWidth.m_FixedWidth = 30;
    // The height is still that of one line although wrap is on and 30 is narrower than the text;
    // CalcSize does not wrap to the fixed width.
    EXPECT_EQ(Vector2f(30, one.y), IMGUI::CalcSize(fixedWidth, words));
    IMGUI::CalcMinMaxWidth(fixedWidth, words, minWidth, maxWidth);
    EXPECT_EQ(30.0f, minWidth);
    EXPECT_EQ(30.0f, maxWidth);
    GUIStyle fixedBoth = fixedWidth;
    fixedBoth.m_FixedHeight = 12;
    EXPECT_EQ(Vector2f(30, 12), IMGUI::CalcSize(fixedBoth, words));
    // The width of 5 has no say once the height is fixed.
    EXPECT_EQ(12.0f, IMGUI::CalcHeight(fixedBoth, words, 5.0f));
    StopPlayer();
}

// Calls ShowModalWindow and DoWindow directly instead of going through a script's OnGUI, so the
// test itself has to release what they create. The text-field flag is checked last and needs no
// frame.
TEST(IMGUIPlayer, AModalWindowShowsItsStylesBackgroundAtItsRectAndTheTextFieldFlagReachesInput)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartPlayer();
    ASSERT_FALSE(HasFatalFailure());
    Texture2D* nine = MakeNineSlice();
    ASSERT_NE(nullptr, nine);
    auto* handle = ScriptNew<OrvixEngine::GUIStyle>();
    // The native record behind the script object. Edits made here are what the window draws with,
    // because the window is given the handle.
    auto* style = static_cast<GUIStyle*>(GetWrappedEngineValue(handle));
    ASSERT_NE(nullptr, style);
    style->m_Normal.m_Background.instanceID = nine->GetInstanceID();
    style->m_Border = RectOffset{4, 4, 4, 4};
    style->m_Alignment = 1;
    {
        GUIFrame frame(ColorRGBAf(1, 1, 1, 1));
        // Registers the window with ID 5 without a skin or callback of its own; DoWindow below
        // does the drawing. Both have to happen while the frame is open.
        ShowModalWindow(5, Rectf(300, 50, 120, 80), nullptr, Text("Title"), handle, nullptr);
        ASSERT_NE(nullptr, GetGUIState().windows);
        ASSERT_NE(nullptr, GetGUIState().windows->modal);
        DoWindow(*GetGUIState().windows->modal);
        frame.Capture();
        EXPECT_TRUE(Near(frame.At(300, 50), kRed));
        // The last pixel of the 120 x 80 window: 300 + 120 - 1 = 419 and 50 + 80 - 1 = 129.
        EXPECT_TRUE(Near(frame.At(419, 129), kRed));
        EXPECT_TRUE(Near(frame.At(299, 50), kWhite));
        // The title, centred on the top row, over the blue middle.
        EXPECT_GT(
            frame.Box(Rectf(304, 54, 112, 20), [](const RGB& c) { return c.b < 100 && c.r < 100; })
                .width,
            5.0f);
        // The handles are released while the registry that lists the windows still exists;
        // destroying it comes second.
        ReleaseWindowHandles();
        // Shown outside a dispatch, the registry is this test's to free.
        DestroyWindowRegistry(GetGUIState().windows);
        // Cleared because the global state would otherwise keep a pointer to the freed registry,
        // and the frame run by StopPlayer comes after this.
        GetGUIState().windows = nullptr;
    }
    // The player's input manager takes the text-field flag.
    s_SetTextFieldInput(1);
    EXPECT_TRUE(GetInputManager()->GetTextFieldInput());
    s_SetTextFieldInput(0);
    EXPECT_FALSE(GetInputManager()->GetTextFieldInput());
    StopPlayer();
}
