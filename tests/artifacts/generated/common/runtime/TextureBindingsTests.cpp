// Textures and render textures of the scripting API over their native bodies
// on the GLES device of a headless Mesa context: creation and its refusals,
// the readability guard, pixel blocks of mip levels, loading and encoding
// images (checked against libpng and libjpeg), reading a render target
// back, volume textures, render textures made directly and from the pool,
// their buffers and the active target.
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Runtime/Textures/Texture3D/Texture3D.h"
#include "Scripts/OrvixEngine/QualitySettings.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/artifacts/generated/common/runtime/RenderTargetBindingSupport.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using OrvixEngine::Color;
using OrvixEngine::Color32;
using ScriptRTFormat = OrvixEngine::RenderTextureFormat;
using ScriptReadWrite = OrvixEngine::RenderTextureReadWrite;
using ScriptFormat = OrvixEngine::TextureFormat;
using ScriptTexture2D = OrvixEngine::Texture2D;
using ScriptTexture3D = OrvixEngine::Texture3D;
using ScriptRenderTexture = OrvixEngine::RenderTexture;

constexpr int kSurfaceSize = 32;
// This image and the next must be installed on the machine; LoadImageMatchesLibpngAndLibjpeg
// asserts that the files are not empty before it compares anything.
constexpr char kCratePath[] = "/usr/share/glmark2/textures/crate-base.png";
constexpr char kTerrainPath[] = "/usr/share/glmark2/textures/terrain-grasslight-512.jpg";
// The same text whichever parameter was wrong and for 2D and volume textures alike; the precise
// reason goes to the log.
constexpr char kInvalidParameters[] =
    "OrvixEngine.OrvixException: Failed to create texture because of invalid parameters.";

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// vector and no error, so callers check for that where it matters.
Bytes FileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScriptArray<std::uint8_t>* ManagedBytes(const Bytes& bytes)
{
    auto* array = ScriptArrayNew<std::uint8_t>(static_cast<std::int64_t>(bytes.size()));
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    if (!bytes.empty())
        std::memcpy(array->Data(), bytes.data(), bytes.size());
    return array;
}

// A null array and an empty one both give an empty vector, so tests of an encoder's refusal look
// at the pointer itself.
Bytes NativeBytes(ScriptArray<std::uint8_t>* array)
{
    if (array == nullptr)
        return {};
    return Bytes(array->Data(), array->Data() + array->Length());
}

// "" when nothing was raised, else "Full.ClassName: message".
template <class Call> std::string RaisedText(Call call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        return wrapper.what();
    }
    return "";
}

// Rounds to the nearest step, so a channel that came from a byte as b / 255 gives b back even when
// the product falls just short of it. Expects 0 to 1; values outside would wrap in the cast.
std::uint8_t ToByte(float channel)
{
    return static_cast<std::uint8_t>(std::lround(channel * 255.0f));
}

// Top-down RGBA rows of the texture's level 0 (texture rows are bottom-up).
Bytes TopDownRGBA(ScriptTexture2D* texture)
{
    const int width = texture->get_width();
    const int height = texture->get_height();
    ScriptArray<Color>* colors = texture->GetPixels();
    // Widened before multiplying, so the product is formed in std::size_t and not in int.
    Bytes rows(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const Color& c = colors->At(y * width + x);
            // Flips the rows: with height 4, texture row 0 is written as row 3 and row 3 as row 0.
            // Four bytes per pixel.
            std::uint8_t* out = &rows[(std::size_t(height - 1 - y) * width + x) * 4];
            out[0] = ToByte(c.r);
            out[1] = ToByte(c.g);
            out[2] = ToByte(c.b);
            out[3] = ToByte(c.a);
        }
    return rows;
}

// libpng's own decode, top-down RGBA.
Bytes DecodePng(const Bytes& png, int& width, int& height)
{
    // libpng's simplified reader needs the structure zeroed and its version set before the first
    // call.
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    // On failure the result is empty and width and height keep the caller's values.
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return {};
    // Set between the header and the pixel read: libpng converts to this layout, and
    // PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGBA;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top row first. The call releases the reader's
    // state itself, so no separate free is needed.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    width = int(image.width);
    height = int(image.height);
    return pixels;
}

struct JpegFailure
{
    // Must stay the first member: JpegFail receives a pointer to the manager and casts it back to
    // the whole JpegFailure.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Takes the place of libjpeg's default error_exit, which ends the process. It must not return to
// libjpeg, so it jumps back to the setjmp in DecodeJpeg, which then sees 1.
void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// libjpeg's own decode with its defaults, top-down RGBA (alpha 255).
Bytes DecodeJpeg(const Bytes& jpeg, int& width, int& height)
{
    jpeg_decompress_struct info;
    JpegFailure failure;
    // Fills in the default handlers and returns the manager's address; error_exit is replaced
    // after that, or the defaults would overwrite it. All of this precedes jpeg_create_decompress,
    // which can itself report an error.
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JpegFail;
    // Declared before setjmp: a failure jumps back over nothing to destroy.
    Bytes pixels;
    Bytes row;
    // Returns 0 when first reached and 1 when JpegFail jumps here. The failure path frees the
    // decompressor and gives back an empty vector, which callers take as a failed decode.
    if (setjmp(failure.jump) != 0)
    {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    // libjpeg reads straight from this memory, so `jpeg` must stay alive until the decode is
    // finished.
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // Placed after the header, which sets the default, and before the start of decompression,
    // which fixes it. It guarantees the three bytes per pixel that the row buffer counts on.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size is settled by jpeg_start_decompress, so it is read after that call.
    width = int(info.output_width);
    height = int(info.output_height);
    pixels.resize(std::size_t(width) * height * 4);
    row.resize(std::size_t(width) * 3);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW rowPointer = row.data();
        // Taken before the read, which advances output_scanline; read afterwards, each row would
        // land one too low and the last one outside the buffer.
        const unsigned y = info.output_scanline;
        jpeg_read_scanlines(&info, &rowPointer, 1);
        for (int x = 0; x < width; ++x)
        {
            std::uint8_t* out = &pixels[(std::size_t(y) * width + x) * 4];
            std::memcpy(out, &row[std::size_t(x) * 3], 3);
            out[3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

// Counts native objects. Taken before and after a refused constructor, the numbers show whether a
// half-made texture was left behind.
int LiveObjectsOfClass(int classID)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(classID, objects, false);
    return static_cast<int>(objects.size());
}

// An unchecked cast, good for as long as the wrapper's native object lives.
Texture2D* NativeOf(ScriptTexture2D* wrapper)
{
    return static_cast<Texture2D*>(wrapper->m_CachedPtr);
}

RenderTexture* NativeOf(ScriptRenderTexture* wrapper)
{
    return static_cast<RenderTexture*>(wrapper->m_CachedPtr);
}

// Gives each test a fresh device, temporary pool and set of built-in textures, and undoes the
// process-wide hooks afterwards. Textures made through Make are destroyed at tear-down, so tests
// need not clean up after a failed check.
class ScriptTextures : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterScriptBindings(); }
    void SetUp() override
    {
        m_Device = CreateMesaDeviceForTests(kSurfaceSize);
        // Without a GL context the test is skipped before the pool and textures are made. TearDown
        // still runs after a skip, which is why it tests m_Device first.
        if (m_Device == nullptr)
            GTEST_SKIP() << "no headless GL context";
        TempRenderTexturePool::Create();
        InitializeBuiltinTextures();
        RenderTextureCameraServices cameras;
        cameras.setRenderTextureActive = &BindLikeTheCameras;
        SetRenderTextureCameraServices(cameras);
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        // Unbinds before anything is destroyed, so that no texture goes away while it is the
        // active target.
        SetRenderTextureActive(nullptr, 0, -1, 0);
        SetRenderTextureCameraServices(RenderTextureCameraServices());
        // Looked up in the map: InstanceIDToObject only loads what the map
        // lacks, and answers null for a run-time texture's ID.
        for (InstanceID made : m_Made)
            if (Object* texture = FindObjectInInstanceIDMap(made))
                DestroyObjectNow(texture);
        // The pool's textures are released before the pool itself goes, and both while the device
        // still exists.
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseAll();
        TempRenderTexturePool::Destroy();
        CleanupBuiltinTextures();
        // SetProjectColorSpace may have replaced these two sets of hooks. They are global, so
        // empty ones go back in for the next test.
        SetShaderTextureServices(ShaderTextureServices());
        SetGraphicsQueries(GraphicsQueries());
        // Set only when a test called SetProjectColorSpace. The global slot is cleared first so
        // that it does not point at a destroyed object.
        if (m_Settings != nullptr)
        {
            SetGlobalManager(kManagerPlayerSettings, nullptr);
            DestroyObjectNow(m_Settings);
        }
        // Last, because the textures destroyed above may hold resources on the device.
        DestroyMesaDeviceForTests();
    }

    // The texture made by script code; its native object goes at tear-down.
    template <class T, class... A> T* Make(A... args)
    {
        // If the constructor raises, nothing is recorded; tests that expect a refusal call
        // ScriptNew directly.
        T* texture = ScriptNew<T>(args...);
        m_Made.push_back(texture->m_InstanceID);
        return texture;
    }

    // A project in the colour space, on a device that can show linear.
    void SetProjectColorSpace(int space)
    {
        // The settings object is made on the first call and kept; later calls in the same test
        // just change its colour space.
        if (m_Settings == nullptr)
        {
            m_Settings = NewObjectOfClass<PlayerSettings>(kMemBaseObject, kCreateObjectDefault);
            m_Settings->AllocateInstanceID();
            SetGlobalManager(kManagerPlayerSettings, m_Settings);
        }
        m_Settings->m_ActiveColorSpace = space;
        GraphicsQueries queries;
        queries.hasColorSpaceCapability = [] { return true; };
        SetGraphicsQueries(queries);
        // Must agree with the settings object: the constructor's rule and the shader services ask
        // for the colour space in different places.
        s_ShaderColorSpace = space;
        ShaderTextureServices services;
        services.getActiveColorSpace = [] { return s_ShaderColorSpace; };
        SetShaderTextureServices(services);
    }

    // Static because the lambda that reads it captures nothing and so has no fixture to go
    // through.
    static inline int s_ShaderColorSpace = 0;
    GfxDeviceGLES* m_Device = nullptr;
    PlayerSettings* m_Settings = nullptr;
    // By instance ID: the native heap is not scanned, and a native texture
    // keeps its own wrapper alive.
    std::vector<InstanceID> m_Made;
};
} // namespace

TEST_F(ScriptTextures, ConstructorsPickTheFormatMipsAndColourSpace)
{
    struct Case
    {
        const char* what;
        ScriptTexture2D* texture;
        ScriptFormat format;
        int mipmapCount;
        int colorSpace;
    };
    // A full chain halves the larger side down to 1: 16, 8, 4, 2, 1 makes five levels, and 8, 4,
    // 2, 1 makes four. The stored colour space is 1 unless the last argument asks for linear,
    // which stores 0.
    const Case cases[] = {
        {"(16, 4)", Make<ScriptTexture2D>(16, 4), ScriptFormat::ARGB32, 5, 1},
        {"(8, 8, RGB24, no mips)", Make<ScriptTexture2D>(8, 8, ScriptFormat::RGB24, false),
         ScriptFormat::RGB24, 1, 1},
        {"(8, 8, RGBA32, mips, linear)",
         Make<ScriptTexture2D>(8, 8, ScriptFormat::RGBA32, true, true), ScriptFormat::RGBA32, 4,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.format, c.texture->get_format());
        EXPECT_EQ(c.mipmapCount, c.texture->get_mipmapCount());
        EXPECT_EQ(c.colorSpace, NativeOf(c.texture)->GetStoredColorSpace());
        EXPECT_NE(0, c.texture->m_InstanceID);
    }
    EXPECT_EQ(16, cases[0].texture->get_width());
    EXPECT_EQ(4, cases[0].texture->get_height());
}

TEST_F(ScriptTextures, InvalidParametersRaiseAndLeaveNoTextureBehind)
{
    // Counted up front, since the built-in textures are alive too and the number does not start at
    // zero.
    const int textures2D = LiveObjectsOfClass(Texture2D::kClassID);
    const int textures3D = LiveObjectsOfClass(Texture3D::kClassID);
    LogTypeCapture log;
    // One fault at a time: a width out of range, then a side of 3 that is no power of two, then a
    // compressed format for a volume.
    EXPECT_EQ(kInvalidParameters, RaisedText([] { ScriptNew<ScriptTexture2D>(20000, 4); }));
    EXPECT_EQ(kInvalidParameters, RaisedText([] {
                  ScriptNew<ScriptTexture3D>(3, 4, 4, ScriptFormat::ARGB32, false);
              }));
    EXPECT_EQ(kInvalidParameters, RaisedText([] {
                  ScriptNew<ScriptTexture3D>(4, 4, 4, ScriptFormat::DXT1, false);
              }));
    // The native object of a refused texture must be gone by the time the exception reaches the
    // script.
    EXPECT_EQ(textures2D, LiveObjectsOfClass(Texture2D::kClassID));
    EXPECT_EQ(textures3D, LiveObjectsOfClass(Texture3D::kClassID));
    // One entry for each refused call, in call order; this is where the three cases, alike in
    // their exception, can be told apart.
    EXPECT_EQ((std::vector<std::string>{"Texture has out of range width / height",
                                        "Texture3D has non-power of two size",
                                        "Invalid texture format for Texture3D"}),
              log.Messages());
}

TEST_F(ScriptTextures, OnlyARenderTextureTakesANewWidthOrHeight)
{
    ScriptTexture2D* texture = Make<ScriptTexture2D>(8, 8);
    EXPECT_EQ("System.Exception: Only a RenderTexture can change its width.",
              RaisedText([&] { texture->set_width(16); }));
    EXPECT_EQ("System.Exception: Only a RenderTexture can change its height.",
              RaisedText([&] { texture->set_height(16); }));
    EXPECT_EQ(8, texture->get_width());

    ScriptRenderTexture* target = Make<ScriptRenderTexture>(8, 8, 0);
    // The calls below go through the base class, so they reach the render texture's own versions
    // by virtual dispatch. The target has not been created on the device yet, which is what still
    // allows a new size.
    OrvixEngine::Texture* asTexture = target;
    asTexture->set_width(64);
    asTexture->set_height(32);
    EXPECT_EQ(64, asTexture->get_width());
    EXPECT_EQ(32, NativeOf(target)->GetHeight());
}

TEST_F(ScriptTextures, ANonReadableTextureRaisesNamingItWhileLoadImageStillWorks)
{
    ScriptTexture2D* texture = Make<ScriptTexture2D>(8, 8);
    texture->set_name(ScriptStringNew("Lane Banner"));
    // The second argument gives up the copy that scripts can read; the first leaves the mips
    // alone.
    texture->Apply(false, true);
    const std::string notReadable =
        "OrvixEngine.OrvixException: Texture 'Lane Banner' is not readable, the texture memory "
        "can not be accessed from scripts. You can make the texture readable in the Texture "
        "Import Settings.";
    EXPECT_EQ(notReadable, RaisedText([&] { texture->GetPixel(0, 0); }));
    EXPECT_EQ(notReadable, RaisedText([&] { texture->GetPixels(); }));
    EXPECT_EQ(notReadable, RaisedText([&] { texture->EncodeToPNG(); }));

    // Loading replaces size and pixels as a whole and reads nothing of the old contents, so the
    // guard does not apply. The new width is that of the image file.
    EXPECT_TRUE(texture->LoadImage(ManagedBytes(FileBytes(kCratePath))));
    EXPECT_EQ(512, texture->get_width());
}

TEST_F(ScriptTextures, ADestroyedTextureRaisesNullReference)
{
    // Made with ScriptNew and not Make, because the test destroys the native object itself.
    ScriptTexture2D* texture = ScriptNew<ScriptTexture2D>(4, 4);
    DestroyObjectNow(NativeOf(texture));
    EXPECT_EQ("System.NullReferenceException: ", RaisedText([&] { texture->get_mipmapCount(); }));
    EXPECT_EQ("System.NullReferenceException: ", RaisedText([&] { texture->GetPixel(0, 0); }));
}

TEST_F(ScriptTextures, MipLevelBlocksHalveEachSideDownToOnePixel)
{
    ScriptTexture2D* texture = Make<ScriptTexture2D>(16, 4);
    // Pixel counts for 16x4, 8x2, 4x1, 2x1 and 1x1: from level 2 the height stays at 1 while the
    // width goes on halving.
    const struct
    {
        int mipLevel;
        int count;
    } cases[] = {{0, 64}, {1, 16}, {2, 4}, {3, 2}, {4, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.count, texture->GetPixels(c.mipLevel)->Length()) << "level " << c.mipLevel;

    // Writing a level through the same block arithmetic fills it whole.
    auto* blue = ScriptArrayNew<Color>(2);
    // Level 3 is 2x1, so two colours fill it. The check below reads the second, which a write of
    // one pixel would miss.
    blue->At(0) = blue->At(1) = Color{0.0f, 0.0f, 1.0f, 1.0f};
    texture->SetPixels(blue, 3);
    ScriptArray<Color>* level = texture->GetPixels(3);
    EXPECT_EQ(1.0f, level->At(1).b);
}

TEST_F(ScriptTextures, SetPixels32OutsideTheMipChainLogsAndChangesNothing)
{
    ScriptTexture2D* texture = Make<ScriptTexture2D>(4, 4);
    // 4x4, 2x2 and 1x1, so the valid levels are 0 to 2 and 3 is the first one past the end. The
    // logged message quotes the level count.
    ASSERT_EQ(3, texture->get_mipmapCount());
    auto* red = ScriptArrayNew<Color32>(16);
    for (std::int32_t i = 0; i < 16; ++i)
        red->At(i) = Color32{255, 0, 0, 255};
    // Level 0 is red, so a stray write of the green pixel can be seen at the end.
    texture->SetPixels32(red);
    auto* green = ScriptArrayNew<Color32>(1);
    green->At(0) = Color32{0, 255, 0, 255};
    for (int mipLevel : {3, -1})
    {
        // A new capture for each round, so each bad level must log exactly one message.
        LogTypeCapture log;
        texture->SetPixels32(green, mipLevel);
        EXPECT_EQ(std::vector<std::string>{"SetPixels32 failed: invalid miplevel, must be "
                                           "between 0 and 3"},
                  log.Messages());
    }
    EXPECT_EQ(1.0f, texture->GetPixel(3, 3).r);
    EXPECT_EQ(0.0f, texture->GetPixel(3, 3).g);
}

TEST_F(ScriptTextures, ApplyRebuildsTheMipsAndKeepsTheTextureReadable)
{
    ScriptTexture2D* texture = Make<ScriptTexture2D>(8, 8);
    auto* colors = ScriptArrayNew<Color>(64);
    for (std::int32_t i = 0; i < 64; ++i)
        colors->At(i) = Color{1.0f, 0.0f, 0.0f, 1.0f};
    // Fills level 0 only. Apply then derives 4x4, 2x2 and 1x1 from it, so level 3 can be red only
    // if the chain was rebuilt.
    texture->SetPixels(colors);
    texture->Apply();
    ScriptArray<Color>* smallest = texture->GetPixels(3);
    ASSERT_EQ(1, smallest->Length());
    EXPECT_EQ(1.0f, smallest->At(0).r);
    // Without arguments Apply uploads the texture and still keeps the pixels for scripts.
    EXPECT_TRUE(NativeOf(texture)->IsReadable());
    EXPECT_TRUE(NativeOf(texture)->IsUploaded());
}

TEST_F(ScriptTextures, JpegQualityIsClampedAndDefaultsTo75)
{
    ScriptTexture2D* texture = Make<ScriptTexture2D>(8, 8, ScriptFormat::RGB24, false);
    auto* colors = ScriptArrayNew<Color>(64);
    // A gradient in red and green, 0/7 to 7/7 across the columns and rows, so that quality makes a
    // difference to the encoded bytes.
    for (std::int32_t i = 0; i < 64; ++i)
        colors->At(i) = Color{float(i % 8) / 7.0f, float(i / 8) / 7.0f, 0.5f, 1.0f};
    texture->SetPixels(colors);
    // Clamping is shown by comparing files: quality 150 must give the same bytes as 100, and -5
    // the same as 0.
    const struct
    {
        int asked;
        int used;
    } cases[] = {{150, 100}, {-5, 0}, {100, 100}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(NativeBytes(texture->EncodeToJPG(c.used)), NativeBytes(texture->EncodeToJPG(c.asked)))
            << "quality " << c.asked;
    EXPECT_EQ(NativeBytes(texture->EncodeToJPG(75)), NativeBytes(texture->EncodeToJPG()));
    // Guards the comparisons above, which would also pass if the encoder ignored quality
    // altogether.
    EXPECT_NE(NativeBytes(texture->EncodeToJPG(0)), NativeBytes(texture->EncodeToJPG(100)));
}

TEST_F(ScriptTextures, AnEncodingTheEngineRefusesGivesNull)
{
    // DXT1 holds compressed blocks, which the encoders do not take. The script gets null and a
    // logged message, not an exception.
    ScriptTexture2D* texture = Make<ScriptTexture2D>(8, 8, ScriptFormat::DXT1, false);
    LogTypeCapture log;
    EXPECT_EQ(nullptr, texture->EncodeToPNG());
    EXPECT_EQ(nullptr, texture->EncodeToJPG());
    const std::string unsupported = "Unsupported texture format - needs to be ARGB32, RGBA32, "
                                    "RGB24, Alpha8 or one of float formats";
    // One message from each of the two encoders.
    EXPECT_EQ((std::vector<std::string>{unsupported, unsupported}), log.Messages());
}

TEST_F(ScriptTextures, LoadImageMatchesLibpngAndLibjpeg)
{
    struct Case
    {
        const char* path;
        // The reference decoder for the file's type; it fills in width and height and returns
        // top-down RGBA.
        Bytes (*decode)(const Bytes&, int&, int&);
        ScriptFormat format;
    };
    // The format depends on the file: ARGB32 after the PNG, RGB24 after the JPEG, whatever the
    // texture had before.
    const Case cases[] = {{kCratePath, &DecodePng, ScriptFormat::ARGB32},
                          {kTerrainPath, &DecodeJpeg, ScriptFormat::RGB24}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const Bytes file = FileBytes(c.path);
        ASSERT_FALSE(file.empty());
        int width = 0;
        int height = 0;
        const Bytes expected = c.decode(file, width, height);
        // An empty result means the reference decoder failed, and then there is nothing to compare
        // with.
        ASSERT_FALSE(expected.empty());

        // Starts at 2x2 so that the sizes checked below must come from the image.
        ScriptTexture2D* texture = Make<ScriptTexture2D>(2, 2);
        ASSERT_TRUE(texture->LoadImage(ManagedBytes(file)));
        EXPECT_EQ(width, texture->get_width());
        EXPECT_EQ(height, texture->get_height());
        EXPECT_EQ(c.format, texture->get_format());
        // Compared as a bool: EXPECT_EQ would try to print both pixel vectors on failure.
        // TopDownRGBA flips the texture's rows to match the library's order.
        EXPECT_TRUE(TopDownRGBA(texture) == expected) << "pixels differ from the library's decode";
    }
}

TEST_F(ScriptTextures, ARenderTargetClearedNativelyIsReadBackAndEncodedToPng)
{
    ScriptRenderTexture* target = Make<ScriptRenderTexture>(16, 16, 0);
    ScriptRenderTexture::set_active(target);
    // Fatal on failure, because the clear below goes to whatever target is current.
    ASSERT_EQ(NativeOf(target), GetActiveRenderTexture());
    // The channels are chosen to land on whole bytes: 0.2, 0.4 and 0.6 times 255 are 51, 102 and
    // 153.
    GetGfxDevice().Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);

    ScriptTexture2D* copy = Make<ScriptTexture2D>(16, 16, ScriptFormat::ARGB32, false);
    // Reads from the active render target, here its whole 16x16 area, into the texture's pixels
    // starting at (0, 0).
    copy->ReadPixels(OrvixEngine::Rect{0.0f, 0.0f, 16.0f, 16.0f}, 0, 0);
    copy->Apply();
    const Color pixel = copy->GetPixel(5, 9);
    EXPECT_EQ((std::vector<int>{51, 102, 153, 255}),
              (std::vector<int>{ToByte(pixel.r), ToByte(pixel.g), ToByte(pixel.b), ToByte(pixel.a)}));

    int width = 0;
    int height = 0;
    // PNG is lossless, so the file decoded by libpng must equal the texture's pixels byte for
    // byte.
    const Bytes decoded = DecodePng(NativeBytes(copy->EncodeToPNG()), width, height);
    EXPECT_EQ(16, width);
    EXPECT_EQ(16, height);
    EXPECT_TRUE(decoded == TopDownRGBA(copy));
}

TEST_F(ScriptTextures, ReadPixelsRaisesOnceTheScreenMayNotBeRead)
{
    // The permission never comes back in a process: check it in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program again and runs this statement in the child, so
    // the lost permission goes with it and later tests can still read the screen. Only the exit
    // code comes back, 0 when the text matches. std::exit skips TearDown, hence ScriptNew and not
    // Make.
    EXPECT_EXIT(
        {
            ScriptTexture2D* texture = ScriptNew<ScriptTexture2D>(4, 4);
            DisallowScreenRead();
            const std::string raised = RaisedText([&] {
                texture->ReadPixels(OrvixEngine::Rect{0.0f, 0.0f, 4.0f, 4.0f}, 0, 0);
            });
            std::exit(raised == "System.Security.SecurityException: Reading from the screen is not "
                                "allowed when you have used a downloaded texture without proper "
                                "crossdomain.xml authorization"
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ScriptTextures, VolumeTexturesAreFilledAndApplied)
{
    ScriptTexture3D* volume = Make<ScriptTexture3D>(4, 4, 2, ScriptFormat::ARGB32, false);
    // 4 * 4 * 2 = 32 texels, one colour for each.
    auto* colors = ScriptArrayNew<Color>(32);
    for (std::int32_t i = 0; i < 32; ++i)
        colors->At(i) = Color{0.0f, 1.0f, 0.0f, 1.0f};
    volume->SetPixels(colors);
    volume->Apply();
    auto* native = static_cast<Texture3D*>(volume->m_CachedPtr);
    EXPECT_EQ(2, native->GetDepth());
    // ARGB32 stores alpha, red, green, blue in that byte order, so offset 2 is green.
    EXPECT_EQ(255, native->GetImageData()[2]) << "green of texel 0 (ARGB)";
    EXPECT_EQ(4, volume->get_width());
}

TEST_F(ScriptTextures, RenderTextureDepthBitsMapToTheEngineFormats)
{
    ScriptRenderTexture* target = Make<ScriptRenderTexture>(8, 8, 24);
    EXPECT_TRUE(NativeOf(target)->IsCreatedFromScript());
    // The constructor records a description and makes nothing on the device, so the depth can
    // still be changed below.
    EXPECT_FALSE(NativeOf(target)->IsCreated());
    // Requests are fitted to the available formats: 8 gives 16 bits, 32 gives 24, and zero or less
    // gives no depth buffer. get_depth reports the bits of the chosen format, not the number asked
    // for.
    const struct
    {
        int bits;
        DepthBufferFormat format;
        int readBack;
    } cases[] = {{8, kDepthFormat16, 16}, {16, kDepthFormat16, 16}, {32, kDepthFormat24, 24},
                 {0, kDepthFormatNone, 0}, {-4, kDepthFormatNone, 0}};
    for (const auto& c : cases)
    {
        target->set_depth(c.bits);
        EXPECT_EQ(c.format, NativeOf(target)->GetDepthFormat()) << c.bits << " bits";
        EXPECT_EQ(c.readBack, target->get_depth()) << c.bits << " bits";
    }
}

TEST_F(ScriptTextures, ACreatedRenderTextureRefusesNewDescriptions)
{
    ScriptRenderTexture* target = Make<ScriptRenderTexture>(16, 8, 16, ScriptRTFormat::ARGB32);
    // From here the device surfaces exist and the description is fixed.
    ASSERT_TRUE(target->Create());
    LogTypeCapture log;
    // The setters do not raise; each logs a message and leaves the old value, which the reads at
    // the end confirm.
    target->set_width(32);
    target->set_depth(24);
    target->set_format(ScriptRTFormat::RGB565);
    EXPECT_EQ((std::vector<std::string>{
                  "Setting width of already created render texture is not supported!",
                  "Setting depth format of already created render texture is not supported!",
                  "Setting color format of already created render texture is not supported!"}),
              log.Messages());
    EXPECT_EQ(16, target->get_width());
    EXPECT_EQ(16, target->get_depth());
    EXPECT_EQ(ScriptRTFormat::ARGB32, target->get_format());
}

TEST_F(ScriptTextures, BuffersOfAnUncreatedRenderTextureCreateItFirst)
{
    ScriptRenderTexture* target = Make<ScriptRenderTexture>(8, 8, 16);
    ASSERT_FALSE(NativeOf(target)->IsCreated());
    // Asking for a buffer creates the render texture as a side effect, because there is no surface
    // to hand out before that.
    const OrvixEngine::RenderBuffer color = target->get_colorBuffer();
    EXPECT_TRUE(NativeOf(target)->IsCreated());
    // A script buffer carries the texture's instance ID and the address of the native surface, so
    // both must match the texture it came from.
    EXPECT_EQ(target->m_InstanceID, color.m_RenderTextureInstanceID);
    EXPECT_EQ(NativeOf(target)->GetColorSurface(), color.m_BufferPtr);
    const OrvixEngine::RenderBuffer depth = target->get_depthBuffer();
    EXPECT_EQ(NativeOf(target)->GetDepthSurface(), depth.m_BufferPtr);
    EXPECT_NE(nullptr, depth.m_BufferPtr);

    DestroyObjectNow(NativeOf(target));
    // Filled with junk, so the zero ID and null pointer checked below must have been written by
    // the call. On a destroyed texture GetColorBuffer clears the buffer and does not raise.
    OrvixEngine::RenderBuffer gone{7, &gone};
    target->GetColorBuffer(gone);
    EXPECT_EQ(0, gone.m_RenderTextureInstanceID);
    EXPECT_EQ(nullptr, gone.m_BufferPtr);
}

TEST_F(ScriptTextures, ActiveNullSelectsTheBackBuffer)
{
    ScriptRenderTexture* target = Make<ScriptRenderTexture>(8, 8, 0);
    ScriptRenderTexture::set_active(target);
    EXPECT_EQ(NativeOf(target), GetActiveRenderTexture());
    // Asks the device as well as the engine's own record, since the two could disagree. isDefault
    // marks the back buffer's surface.
    EXPECT_FALSE(m_Device->GetActiveRenderColorSurface(0)->isDefault);
    ScriptRenderTexture::set_active(nullptr);
    EXPECT_EQ(nullptr, GetActiveRenderTexture());
    EXPECT_TRUE(m_Device->GetActiveRenderColorSurface(0)->isDefault);
}

TEST_F(ScriptTextures, GetTemporaryDefaultsAndReleaseBackToThePool)
{
    ScriptRenderTexture* temporary = ScriptRenderTexture::GetTemporary(256, 256);
    ASSERT_NE(nullptr, temporary);
    RenderTexture* native = NativeOf(temporary);
    // Given just a size, the pool picks no depth buffer, the device's default colour format, no
    // sRGB and one sample.
    EXPECT_EQ(kDepthFormatNone, native->GetDepthFormat());
    EXPECT_EQ(GetGfxDevice().GetDefaultRTFormat(), native->GetColorFormat());
    EXPECT_FALSE(native->GetSRGB());
    EXPECT_EQ(1, native->GetAntiAliasing());
    EXPECT_FALSE(native->IsCreated()) << "made on the device when first used";

    ScriptRenderTexture::ReleaseTemporary(temporary);
    // Releasing puts the texture on the free list and does not destroy it, so `native` stays valid
    // for the checks below.
    EXPECT_EQ(1u, GetTempRenderTexturePool()->GetFreeCount());
    // A request with the same description takes the free texture again, and the script gets the
    // very same wrapper.
    EXPECT_EQ(temporary, ScriptRenderTexture::GetTemporary(256, 256));
    EXPECT_TRUE(native->IsCreatedFromScript()) << "reused for a script";
    EXPECT_EQ(nullptr, ScriptRenderTexture::GetTemporary(
                           64, 64, 0, ScriptRTFormat::Default, ScriptReadWrite::Default, 3))
        << "anti-aliasing must be a power of two";
    // Begun here so that it holds the message of the release below and nothing from the refused
    // request above.
    LogTypeCapture log;
    // Made by a constructor and not taken from the pool, so the release is refused with a message
    // and the texture is left for TearDown.
    ScriptRenderTexture::ReleaseTemporary(Make<ScriptRenderTexture>(8, 8, 0));
    EXPECT_EQ(std::vector<std::string>{"Attempting to release RenderTexture that were not gotten "
                                       "as a temp buffer"},
              log.Messages());
}

TEST_F(ScriptTextures, TheColourSpaceRuleOfTheConstructor)
{
    struct Case
    {
        int project;
        ScriptReadWrite readWrite;
        bool sRGB;
    };
    // The texture is sRGB when the project is linear (1) and the script did not ask for Linear. In
    // a gamma project (0) Default gives a plain texture.
    const Case cases[] = {
        {1, ScriptReadWrite::Linear, false}, {1, ScriptReadWrite::Default, true},
        {1, ScriptReadWrite::sRGB, true},    {0, ScriptReadWrite::Default, false},
    };
    for (const Case& c : cases)
    {
        // Must come before the constructor, which reads the project's colour space when it settles
        // the sRGB flag.
        SetProjectColorSpace(c.project);
        EXPECT_EQ(c.project, OrvixEngine::QualitySettings::get_activeColorSpace());
        ScriptRenderTexture* target =
            Make<ScriptRenderTexture>(8, 8, 0, ScriptRTFormat::ARGB32, c.readWrite);
        EXPECT_EQ(c.sRGB, NativeOf(target)->GetSRGB())
            << "project " << c.project << ", read-write " << int(c.readWrite);
    }
    // Without the device's capability the project's linear space is not shown.
    SetGraphicsQueries(GraphicsQueries());
    EXPECT_EQ(0, OrvixEngine::QualitySettings::get_activeColorSpace());
}

TEST_F(ScriptTextures, BuiltinWhiteAndBlackTexturesAreSharedWrappers)
{
    ScriptTexture2D* white = ScriptTexture2D::get_whiteTexture();
    ASSERT_NE(nullptr, white);
    EXPECT_EQ(GetWhiteTexture(), NativeOf(white));
    // A second call returns the same wrapper, so scripts can compare the built-in textures by
    // reference.
    EXPECT_EQ(white, ScriptTexture2D::get_whiteTexture());
    EXPECT_EQ(GetBlackTexture(), NativeOf(ScriptTexture2D::get_blackTexture()));
    EXPECT_EQ(0.0f, ScriptTexture2D::get_blackTexture()->GetPixel(0, 0).r);

    // A texture kind without a managed class of its own reaches scripts as a
    // Texture.
    auto* cube = static_cast<OrvixEngine::Texture*>(GetOrCreateManagedWrapper(GetBlackCubeTexture()));
    // The size can be read through the base class because the wrapper leads to the native cubemap.
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(GetBlackCubeTexture()->GetDataWidth(), cube->get_width());
}
