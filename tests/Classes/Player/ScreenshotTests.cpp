// Screenshots: the request's clamping and path, single and super-sampled
// captures read back on a headless Mesa context and written as PNG files on
// the writer thread, textures' mip bias lowered and restored, destroyed
// cameras skipped, and a request replaced before its frame.
#include "Classes/Player/Screenshot.h"

#include "Classes/Player/PlayerLoop.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kSurface = 128;

struct ReadPng
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// A file that cannot be opened gives a 0 by 0 result with no pixels, so callers assert the size
// before they index rgb.
ReadPng ReadRGB(const std::string& path)
{
    ReadPng result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return result;
    // The file's own format has to be checked here, because the next assignment replaces it with
    // the layout wanted for the read.
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u) << "no alpha channel";
    image.format = PNG_FORMAT_RGB;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, so pixel (x, y), counted from the top, starts
    // at byte 3 * (y * width + x).
    png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr);
    result.width = int(image.width);
    result.height = int(image.height);
    return result;
}

// One colour per render of the frame: render i clears to (10 i, 255 - 10 i, 7).
int s_Renders = 0;
// An ID rather than a pointer, so the hook can look the camera up without holding an address that
// may be stale; 0 stands for no camera to destroy.
InstanceID s_DoomedID = 0;
Texture2D* s_Mipped = nullptr;
Texture2D* s_Flat = nullptr;
std::vector<float> s_MipBiasSeen;

// The colour uses the count before it is raised: the first render clears to (0, 255, 7) and the
// fourth to (30, 225, 7), so a pixel's red tells which render it came from.
void ClearToRenderColourOnOverlay()
{
    const float r = float(10 * s_Renders) / 255.0f;
    const float g = float(255 - 10 * s_Renders) / 255.0f;
    GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(r, g, 7.0f / 255.0f, 1.0f), 1.0f, 0);
    ++s_Renders;
    // Only the first render goes on from here, so with four renders the last three run after the
    // doomed camera is gone.
    if (s_Renders != 1)
        return;
    // Only s_Mipped is tested before both are read, so a test must set the two pointers together.
    if (s_Mipped != nullptr)
        s_MipBiasSeen = {s_Mipped->GetMipMapBias(), s_Flat->GetMipMapBias()};
    // A camera destroyed during the capture is skipped when restoring.
    if (auto* camera = dynamic_cast<Camera*>(FindObjectInInstanceIDMap(s_DoomedID)))
        DestroyObjectNow(camera);
}

Texture2D& MakeTexture(bool mipChain)
{
    Texture2D& texture = *NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemTexture);
    EXPECT_TRUE(texture.InitTexture(8, 8, kTexFormatRGBA32, mipChain ? 1u : 0u, 1, -1, 0));
    return texture;
}

// A fresh folder under the system's temporary one, removed afterwards.
struct ScratchFolder
{
    std::string path;
    ScratchFolder()
    {
        char pattern[] = "/tmp/orvix-screenshot-XXXXXX";
        // mkdtemp writes the final name over the X's, which is why the pattern is a local array
        // and not a literal. The path stays empty on failure.
        path = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~ScratchFolder()
    {
        // With an error code, a failed removal is reported there instead of being thrown out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

class ScreenshotTest : public CameraRenderMesaTest
{
protected:
    ScreenshotTest() : CameraRenderMesaTest(kSurface) {}
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        ResetPlayerLoopState();
        // A file system that already exists is left alone; the flag makes ReleaseWorld destroy
        // only one that was created here.
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_MadeFileSystem = true;
        }
        // The root is set before the documents path is asked for, so that the folder is created
        // inside the scratch folder.
        SetPlatformFolderRoot(m_Folder.path.c_str());
        std::filesystem::create_directories(GetDocumentsPath());
        s_Renders = 0;
        s_DoomedID = 0;
        s_Mipped = s_Flat = nullptr;
        s_MipBiasSeen.clear();
    }
    void ReleaseWorld() override
    {
        // The writer thread may still be busy with a file, so it is waited for before the folder
        // root and the file system go away.
        WaitForScreenshotWriter();
        GetPlayerLoopHooks().slots[kRenderOverlayHook] = nullptr;
        SetPlatformFolderRoot(nullptr);
        if (m_MadeFileSystem)
            DestroyFileSystem();
        ResetPlayerLoopState();
        CameraRenderMesaTest::ReleaseWorld();
    }

    void BindBackBuffer()
    {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(SetBackBufferActive(0, -1, 0));
    }

    ScratchFolder m_Folder;
    bool m_MadeFileSystem = false;
};
} // namespace

TEST_F(ScreenshotTest, SuperSizesAreClampedAndALaterRequestReplacesTheFirst)
{
    const struct
    {
        // The stored value is held within 0 to 16: 17 and 40 become 16, and -3 becomes 0.
        int asked, stored;
    } cases[] = {{1, 1}, {17, 16}, {-3, 0}, {40, 16}, {2, 2}};
    for (const auto& c : cases)
    {
        RequestScreenshot("shot.png", c.asked);
        EXPECT_EQ(GetRequestedScreenshotSuperSize(), c.stored) << c.asked;
    }
    RequestScreenshot("shots/first.png", 0);
    RequestScreenshot("shots/second.png", 0);
    ASSERT_TRUE(IsScreenshotRequested());
    EXPECT_EQ(std::string(GetRequestedScreenshotPath()), JoinPath(GetDocumentsPath(), "shots/second.png"));
}

TEST_F(ScreenshotTest, ASingleCaptureWritesTheFrameAsAnRGBPng)
{
    ASSERT_NE(m_Mesa, nullptr);
    m_Screen->width = 24;
    m_Screen->height = 10;
    BindBackBuffer();
    m_Mesa->SetViewport(GfxRectInt{0, 0, kSurface, kSurface});
    m_Mesa->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // The scissor confines red to the 12 by 4 corner at the origin and leaves the rest blue, so a
    // flipped or shifted image cannot match.
    m_Mesa->SetScissorRect(GfxRectInt{0, 0, 12, 4});
    m_Mesa->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    m_Mesa->DisableScissor();
    // The reference is read straight from the device before the capture, with four bytes a pixel.
    std::vector<std::uint8_t> expected(24 * 10 * 4);
    ASSERT_TRUE(m_Mesa->CaptureScreenshot(0, 0, 24, 10, expected.data()));

    RequestScreenshot("single.png", 1);
    CapturePendingScreenshot();
    EXPECT_FALSE(IsScreenshotRequested());
    WaitForScreenshotWriter();
    const ReadPng png = ReadRGB(JoinPath(GetDocumentsPath(), "single.png"));
    ASSERT_EQ(png.width, 24) << ::testing::PrintToString(Errors());
    ASSERT_EQ(png.height, 10);
    // The read-back rows run bottom up, the file's top down.
    for (int y = 0; y < 10; ++y)
    {
        for (int x = 0; x < 24; ++x)
        {
            // Frame row 0 is file row 9. The strides differ as well: three bytes a pixel in the
            // file, four in the frame.
            const std::uint8_t* file = &png.rgb[3 * ((9 - y) * 24 + x)];
            const std::uint8_t* frame = &expected[4 * (y * 24 + x)];
            ASSERT_EQ(std::vector<std::uint8_t>(file, file + 3), std::vector<std::uint8_t>(frame, frame + 3))
                << x << ", " << y;
        }
    }
    EXPECT_EQ(png.rgb[3 * (9 * 24)], 255) << "the file's lower left is red";
    EXPECT_EQ(png.rgb[2], 255) << "its upper left is blue";
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(ScreenshotTest, SuperSampledSubFramesInterleaveIntoAnImageNTimesLarger)
{
    ASSERT_NE(m_Mesa, nullptr);
    m_Screen->width = 100;
    m_Screen->height = 50;
    Camera& camera = MakeCamera("Main");
    camera.SetClearFlags(kClearDepthOnly);
    Camera& doomed = MakeCamera("Doomed");
    doomed.SetClearFlags(kClearDepthOnly);
    GetPlayerLoopHooks().slots[kRenderOverlayHook] = &ClearToRenderColourOnOverlay;
    // The hook destroys this camera during the capture, so the reference doomed must not be used
    // after it.
    s_DoomedID = doomed.GetInstanceID();

    // A mip-mapped 2D texture's bias goes down by 1 + log2(2) during the
    // capture and comes back; a one-level texture keeps its bias.
    Texture2D& mipped = MakeTexture(true);
    Texture2D& flat = MakeTexture(false);
    mipped.SetMipMapBias(0.5f);
    flat.SetMipMapBias(0.25f);
    s_Mipped = &mipped;
    s_Flat = &flat;

    BindBackBuffer();
    RequestScreenshot("super.png", 2);
    CapturePendingScreenshot();
    WaitForScreenshotWriter();

    EXPECT_EQ(s_Renders, 4);
    // 0.5 - (1 + log2(2)) = -1.5 for the mipped texture, while the flat one still shows 0.25.
    EXPECT_EQ(s_MipBiasSeen, (std::vector<float>{-1.5f, 0.25f}));
    EXPECT_EQ(mipped.GetMipMapBias(), 0.5f);
    EXPECT_EQ(flat.GetMipMapBias(), 0.25f);
    EXPECT_EQ(camera.GetNormalizedViewportRect(), Rectf(0, 0, 1, 1));

    const ReadPng png = ReadRGB(JoinPath(GetDocumentsPath(), "super.png"));
    ASSERT_EQ(png.width, 200);
    ASSERT_EQ(png.height, 100);
    // Sub-frame (j, k) is render 2 j + k; work pixel (x, y) lands at (2 x + k, 2 y + j)
    // of the image, whose rows run bottom up (the file's top down).
    auto redAt = [&](int x, int y) { return int(png.rgb[3 * ((99 - y) * 200 + x)]); };
    // Image pixel (0, 1) has k = 0 and j = 1, so it comes from render 2 with red 20. Pixel (199,
    // 99) is work pixel (99, 49) with k = j = 1, so it comes from render 3 with red 30.
    EXPECT_EQ(redAt(0, 0), 0);
    EXPECT_EQ(redAt(1, 0), 10);
    EXPECT_EQ(redAt(0, 1), 20) << "work pixel (0, 0) of sub-frame (1, 0)";
    EXPECT_EQ(redAt(1, 1), 30);
    EXPECT_EQ(redAt(199, 99), 30);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}
