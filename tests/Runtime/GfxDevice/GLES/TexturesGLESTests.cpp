// Texture records, binding, uploads, labels and barriers on the recording
// GL table.
#include "Runtime/GfxDevice/GLES/Internal/TexturesGLES.h"

#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "tests/Runtime/GfxDevice/GLES/GLESTestDevice.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"

#include <cstdio>

namespace
{

// Decodes every DXT5 pixel to the bytes 1, 2, 3, 4.
bool OnlyDXT5(std::int32_t format)
{
    // The device asks this predicate about a format, so answering yes for DXT5 alone leaves other
    // compressed formats undecodable while this decoder is installed.
    return format == kTexFormatDXT5;
}
// The source blocks are ignored, so the result depends on nothing but the requested size. It
// writes width * height * 4 bytes, which means the caller's buffer must hold the decoded size even
// where the level itself is smaller: a 2 x 2 level decoded at 4 x 4 needs 64 bytes, not 16.
bool DecodeCountingBytes(std::int32_t, int, int, const void*, int width, int height, void* destination)
{
    auto* bytes = static_cast<std::uint8_t*>(destination);
    for (int pixel = 0; pixel < width * height; ++pixel)
    {
        // Four different values make the byte order visible: a swap or a missed reversal cannot
        // give the same pixel.
        for (int i = 0; i < 4; ++i)
            bytes[pixel * 4 + i] = static_cast<std::uint8_t>(i + 1);
    }
    return true;
}
const TextureDecompressorGLES kCountingDXT5 = {OnlyDXT5, DecodeCountingBytes};

// Each test gets a recording GL table, an empty list of recorded uploads and a decoder that is
// known in advance. The decoder and the upload list live outside the fixture, so both are reset on
// the way in and on the way out.
class TexturesGLESTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        RecordedTextureUploads().clear();
        // Tests start with a decoder for PVRTC alone. The undecodable-format test depends on this,
        // and a test that wants DXT5 decoded installs its own decoder after this point.
        SetTextureDecompressorGLES(&kPVRTCOnlyDecompressor);
    }
    void TearDown() override
    {
        // The decoder pointer is shared by all tests in the process, so one set by a test must not
        // stay behind for the next.
        SetTextureDecompressorGLES(nullptr);
        RecordedTextureUploads().clear();
        RecordingDeviceTest::TearDown();
    }

    // The version string and the minor version are set together before MakeDevice, because the
    // device works out its capabilities from the driver while it is being made. Changing them
    // afterwards would leave this device without compute, samplers or barriers.
    GfxDeviceGLES& MakeES31Device()
    {
        m_GL.driver.version = "OpenGL ES 3.1 FakeDriver 1.0";
        m_GL.driver.integers[GL_MINOR_VERSION] = 1;
        return MakeDevice(kGLES31);
    }

    // Binds one texture for the fragment stage through the public SetTextures path, so the ID
    // lookup and the unit cache both take part.
    void Bind(GfxDeviceGLES& device, int unit, TextureID texture)
    {
        GfxTextureBinding binding;
        binding.unit = unit;
        binding.texture = texture;
        device.SetTextures(kShaderFragment, 1, &binding);
    }

    // Must be declared before m_Console, since members are initialised in declaration order and
    // the reference is taken from this object.
    ConsoleCapture m_Capture;
    std::string& m_Console = m_Capture.Text();
};

} // namespace

TEST_F(TexturesGLESTest, RepeatedBindsAndUnitSwitchesGoThroughTheUnitCache)
{
    GfxDeviceGLES& device = MakeDevice();
    device.SetTextureParams(1, 2, 1, 1, 0, 0.0f, false, 0);
    device.SetTextureParams(2, 2, 1, 1, 0, 0.0f, false, 0);
    const GLuint first = device.FindTextureRecord(1)->name;
    const GLuint second = device.FindTextureRecord(2)->name;
    // Drops the calls that made the two textures, so the checks below count nothing but the binds.
    m_GL.Clear();

    // The parameter calls left texture 2 bound last, so the first bind has to reach GL. The second
    // finds texture 1 already on unit 0 and must add no call, which leaves one glBindTexture for
    // two requests.
    Bind(device, 0, 1);
    Bind(device, 0, 1);
    EXPECT_EQ(m_GL.Filter("glBindTexture"), std::vector<std::string>{Call("glBindTexture", E(GL_TEXTURE_2D), first)});
    m_GL.Clear();
    Bind(device, 1, 2);
    // Unit 0 was active, so the switch must come before the bind or the texture would land on the
    // wrong unit. Filtering on "gl" compares the whole call list and so also rules out redundant
    // calls.
    EXPECT_EQ(m_GL.Filter("gl"), (std::vector<std::string>{Call("glActiveTexture", E(GL_TEXTURE1)),
                                                           Call("glBindTexture", E(GL_TEXTURE_2D), second)}));

    // An ID without a record binds texture 0 as a 2D texture.
    m_GL.Clear();
    Bind(device, 1, 99);
    EXPECT_EQ(m_GL.Filter("glBindTexture"), std::vector<std::string>{Call("glBindTexture", E(GL_TEXTURE_2D), 0)});
    // The bind looks the ID up without creating a record for it, unlike SetTextureParams.
    EXPECT_EQ(device.FindTextureRecord(99), nullptr);
}

TEST_F(TexturesGLESTest, DeleteLeavesNoStaleClaimAndUnregisterKeepsTheGLTexture)
{
    GfxDeviceGLES& device = MakeDevice();
    device.SetTextureParams(1, 2, 0, 0, 0, 0.0f, false, 0);
    const GLuint name = device.FindTextureRecord(1)->name;
    // Puts the texture on unit 0 so that the cache holds its name when the delete comes.
    Bind(device, 0, 1);
    m_GL.Clear();

    device.DeleteTexture(1);
    EXPECT_EQ(m_GL.Count(Call("glDeleteTextures", name)), 1);
    EXPECT_EQ(device.GetNativeTexturePointer(1), 0);
    // GL drops a deleted texture from the current context's bindings, so the cached name has to go
    // as well. If it stayed, a later texture given the same name would be taken as already bound
    // and its bind skipped.
    EXPECT_NE(device.GetState().textureUnits[0].name, static_cast<GLint>(name));

    // A new texture that got the same GL name binds again.
    device.RegisterNativeTexture(2, name, 2);
    m_GL.Clear();
    Bind(device, 0, 2);
    // One call proves that the cache forgot the old claim: the name is the same as before, so a
    // stale entry would have given a count of zero.
    EXPECT_EQ(m_GL.Count(Call("glBindTexture", E(GL_TEXTURE_2D), name)), 1);

    m_GL.Clear();
    device.UnregisterNativeTexture(2);
    // Unregistering removes the record but not the GL object, because a texture registered by name
    // still belongs to whoever made it.
    EXPECT_EQ(m_GL.Filter("glDeleteTextures").size(), 0u);
    EXPECT_EQ(device.GetNativeTexturePointer(2), 0);
    device.DeleteTexture(2); // no record: nothing
    EXPECT_EQ(m_GL.Filter("glDeleteTextures").size(), 0u);
}

TEST_F(TexturesGLESTest, ParametersForAnUnseenIDCreateBindAndSetTheTexture)
{
    GfxDeviceGLES& device = MakeDevice();
    // ID 7 has not been used before, so this one call has to make the record, generate the GL
    // name, bind it and then set its parameters.
    device.SetTextureParams(7, 2, 2, 1, 0, 0.5f, false, 0);
    const GLTextureRecord* record = device.FindTextureRecord(7);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->name, 0u);
    EXPECT_EQ(record->dimension, 2);
    EXPECT_EQ(device.GetNativeTexturePointer(7), static_cast<std::intptr_t>(record->name));
    const long long t = E(GL_TEXTURE_2D);
    // The list is compared in full and in order. The bind has to come first, since glTexParameteri
    // acts on whatever is bound to the target, and any additional parameter call would fail the
    // test.
    EXPECT_EQ(m_GL.Filter("gl"),
              (std::vector<std::string>{Call("glBindTexture", t, record->name),
                                        Call("glTexParameteri", t, E(GL_TEXTURE_WRAP_S), E(GL_CLAMP_TO_EDGE)),
                                        Call("glTexParameteri", t, E(GL_TEXTURE_WRAP_T), E(GL_CLAMP_TO_EDGE)),
                                        Call("glTexParameteri", t, E(GL_TEXTURE_WRAP_R), E(GL_CLAMP_TO_EDGE)),
                                        Call("glTexParameteri", t, E(GL_TEXTURE_MAG_FILTER), E(GL_LINEAR)),
                                        // trilinear without mips is applied as bilinear
                                        Call("glTexParameteri", t, E(GL_TEXTURE_MIN_FILTER), E(GL_LINEAR))}));
}

TEST_F(TexturesGLESTest, BuiltinSamplersAreMadeOnceAndKindFourUnbindsThem)
{
    GfxDeviceGLES& device = MakeES31Device();
    // Stops here if the faked 3.1 driver was not recognised, since the sampler checks below would
    // then fail for an unrelated reason.
    ASSERT_TRUE(device.GetApi().Caps().hasComputeShaders);
    DeviceStateGLES& state = device.GetState();
    // Two units ask for the same built-in sampler, then unit 1 asks for the texture's own
    // settings. Texture name 0 is enough because the checks look at sampler calls alone.
    BindTextureUnit(state, 0, 0, 2, kSamplerBilinearRepeat);
    BindTextureUnit(state, 1, 0, 2, kSamplerBilinearRepeat);
    BindTextureUnit(state, 1, 0, 2, kSamplerTextureOwn);
    // The first use creates the sampler and stores it in builtinSamplers. The second unit reuses
    // it, so neither glGenSamplers nor its parameter calls are repeated.
    EXPECT_EQ(m_GL.Count(Call("glGenSamplers", 1)), 1);
    const GLuint sampler = state.builtinSamplers[kSamplerBilinearRepeat];
    EXPECT_EQ(m_GL.Count(Call("glSamplerParameteri", sampler, E(GL_TEXTURE_WRAP_S), E(GL_REPEAT))), 1);
    // The last call binds sampler 0. A bound sampler object overrides the parameters stored in the
    // texture, so it has to be removed before those can take effect.
    EXPECT_EQ(m_GL.Filter("glBindSampler"),
              (std::vector<std::string>{Call("glBindSampler", 0, sampler), Call("glBindSampler", 1, sampler),
                                        Call("glBindSampler", 1, 0)}));
}

TEST_F(TexturesGLESTest, PVRTCStorageKeepsTheSmallestLevelAtTheMinimumSize)
{
    // Has to be set before MakeDevice, as the extension list decides whether PVRTC is uploaded as
    // it is or decompressed.
    m_GL.driver.extensions = {"GL_IMG_texture_compression_pvrtc"};
    GfxDeviceGLES& device = MakeDevice();
    struct Case
    {
        int size, mips, expectedLevels;
    };
    // Size 256 with 9 mips keeps 256, 128, 64, 32, 16 and 8, which is 6 levels; 4, 2 and 1 are
    // dropped. Size 4 is below the minimum from the start, yet one level must remain, so 3 mips
    // become 1.
    for (const Case& c : {Case{256, 9, 6}, Case{4, 3, 1}})
    {
        SCOPED_TRACE(c.size);
        std::vector<std::uint8_t> data(GetCompleteImageSize(c.size, c.size, kTexFormatPVRTC_RGBA_4BPP));
        m_GL.Clear();
        // The size doubles as the texture ID, so each case starts with a texture of its own and
        // not with storage from the case before.
        device.UploadTexture2D(c.size, 2, data.data(), data.size(), c.size, c.size, kTexFormatPVRTC_RGBA_4BPP,
                               c.mips, 0, 0, 0);
        EXPECT_EQ(m_GL.Filter("glTexStorage2D"),
                  std::vector<std::string>{Call("glTexStorage2D", E(GL_TEXTURE_2D), c.expectedLevels,
                                                E(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG), c.size, c.size)});
        EXPECT_EQ(static_cast<int>(m_GL.Filter("glCompressedTexSubImage2D").size()), c.expectedLevels);
        // The highest level GL may sample has to match the shortened chain: 5 for the first case
        // and 0 for the second.
        EXPECT_EQ(m_GL.Count(Call("glTexParameteri", E(GL_TEXTURE_2D), E(GL_TEXTURE_MAX_LEVEL), c.expectedLevels - 1)),
                  1);
    }
}

TEST_F(TexturesGLESTest, CompressedFormatsTheGPULacksWarnAndUploadRGBA)
{
    GfxDeviceGLES& device = MakeDevice();
    // Guards the premise: with ASTC support the blocks would go up compressed and none of the
    // fallback would run.
    ASSERT_FALSE(device.GetApi().Caps().textureFormatSupported[kTexFormatASTC_RGB_4x4]);
    // An ASTC block takes 16 bytes whatever its footprint, and 8 x 8 pixels need 2 x 2 blocks, so
    // the level is 64 bytes.
    const std::vector<std::uint8_t> blocks(16 * 4, 0x5A); // 8 x 8 ASTC 4x4
    device.UploadTexture2D(1, 2, blocks.data(), blocks.size(), 8, 8, kTexFormatASTC_RGB_4x4, 1, 0, 0, 0);
    EXPECT_NE(m_Console.find("WARNING: Compressed texture format (48) is not supported, decompressing texture\n"),
              std::string::npos)
        << m_Console;
    // Storage must be RGBA8 as well. Immutable storage made with a compressed format could not
    // take the plain pixels uploaded next.
    EXPECT_EQ(m_GL.Filter("glTexStorage2D"),
              std::vector<std::string>{Call("glTexStorage2D", E(GL_TEXTURE_2D), 1, E(GL_RGBA8), 8, 8)});
    EXPECT_EQ(m_GL.Filter("glTexSubImage2D"),
              std::vector<std::string>{
                  Call("glTexSubImage2D", E(GL_TEXTURE_2D), 0, 0, 0, 8, 8, E(GL_RGBA), E(GL_UNSIGNED_BYTE))});
    // DXT formats have a warning text of their own, which must not appear for ASTC.
    EXPECT_EQ(m_Console.find("WARNING: DXT"), std::string::npos);
}

// The decoder only reads PVRTC: a DXT5 texture on a GPU without DXT used to go
// up as uninitialised memory under a "decompressing" warning.
TEST_F(TexturesGLESTest, UndecodableFormatGetsTheDefinedColourAndAnError)
{
    GfxDeviceGLES& device = MakeDevice();
    const std::vector<std::uint8_t> blocks(16 * 4, 0xA5); // 8 x 8 DXT5
    device.UploadTexture2D(1, 2, blocks.data(), blocks.size(), 8, 8, kTexFormatDXT5, 2, 0, 0, 0);
    EXPECT_NE(m_Console.find("WARNING: DXT texture format is not supported, decompressing texture\n"),
              std::string::npos);
    // 12 is the engine's number for DXT5. The warning alone only says that decompression is
    // attempted; this second message reports that no decoder could do it.
    EXPECT_NE(m_Console.find("Texture format 12 cannot be decompressed"), std::string::npos) << m_Console;
    const auto& uploads = RecordedTextureUploads();
    ASSERT_EQ(uploads.size(), 2u); // a complete texture: both levels
    // Sizes are those of RGBA pixels and not of DXT5 blocks: 256 bytes for 8 x 8 and 64 for 4 x 4.
    EXPECT_EQ(uploads[0].bytes.size(), 8u * 8u * 4u);
    EXPECT_EQ(uploads[1].bytes.size(), 4u * 4u * 4u);
    for (const RecordedTextureData& level : uploads)
    {
        // Every pixel of both levels must be opaque magenta, which shows that the whole buffer was
        // filled and not just its start.
        for (std::size_t i = 0; i < level.bytes.size(); i += 4)
        {
            ASSERT_EQ(level.bytes[i], 255);
            ASSERT_EQ(level.bytes[i + 1], 0);
            ASSERT_EQ(level.bytes[i + 2], 255);
            ASSERT_EQ(level.bytes[i + 3], 255);
        }
    }
}

TEST_F(TexturesGLESTest, DecodedDXT5PixelsHaveTheirBytesReversed)
{
    // Replaces the decoder from SetUp, which would refuse DXT5 and send the upload down the
    // solid-colour path.
    SetTextureDecompressorGLES(&kCountingDXT5);
    GfxDeviceGLES& device = MakeDevice();
    const std::vector<std::uint8_t> blocks(16 * 4 + 16, 0); // 8 x 8 and 4 x 4 DXT5 and a 2x2 level
    device.UploadTexture2D(1, 2, blocks.data(), blocks.size(), 8, 8, kTexFormatDXT5, 3, 0, 0, 0);
    EXPECT_EQ(m_Console.find("cannot be decompressed"), std::string::npos);
    const auto& uploads = RecordedTextureUploads();
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[2].bytes.size(), 2u * 2u * 4u); // decoded at 4 x 4, uploaded at 2 x 2
    // The decoder writes 1, 2, 3, 4 and the upload must carry 4, 3, 2, 1. The expected bytes are
    // built to each level's own length, 64, 16 and 4 pixels, so the cropped 2 x 2 level is checked
    // in full too.
    for (const RecordedTextureData& level : uploads)
        EXPECT_EQ(level.bytes, [&] {
            std::vector<std::uint8_t> expected;
            for (std::size_t i = 0; i < level.bytes.size() / 4; ++i)
                expected.insert(expected.end(), {4, 3, 2, 1});
            return expected;
        }());
}

TEST_F(TexturesGLESTest, CubeFacesGoUpInOrderEachAFaceStrideFurther)
{
    GfxDeviceGLES& device = MakeDevice();
    // A face holds 16 bytes of pixels but the next one starts 20 bytes on. Code that stepped by
    // the level size would read face 1 at byte 16, which is padding and holds 0, and the tag check
    // below would fail.
    constexpr std::size_t kStride = 2 * 2 * 4 + 4; // one level plus padding
    std::vector<std::uint8_t> data(6 * kStride, 0);
    // Tags the first byte of each face with 10 to 15, so a face that is swapped or read from the
    // wrong offset can be told apart.
    for (int face = 0; face < 6; ++face)
        data[face * kStride] = static_cast<std::uint8_t>(10 + face);
    device.UploadTextureCube(1, data.data(), data.size(), kStride, 2, kTexFormatRGBA32, 1, 0, 0);
    EXPECT_EQ(device.FindTextureRecord(1)->dimension, 4);
    const auto& uploads = RecordedTextureUploads();
    ASSERT_EQ(uploads.size(), 6u);
    for (int face = 0; face < 6; ++face)
    {
        // GL numbers the six face targets consecutively from POSITIVE_X, so the face index can be
        // added directly.
        EXPECT_EQ(uploads[face].target, static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face));
        EXPECT_EQ(uploads[face].bytes[0], 10 + face);
    }
    // One storage call on the cube target allocates all six faces; only the uploads are made per
    // face.
    EXPECT_EQ(m_GL.Filter("glTexStorage2D"),
              std::vector<std::string>{Call("glTexStorage2D", E(GL_TEXTURE_CUBE_MAP), 1, E(GL_RGBA8), 2, 2)});
}

TEST_F(TexturesGLESTest, ConversionsAndUnknownDimensions)
{
    GfxDeviceGLES& device = MakeDevice();
    // ARGB32 goes up as RGBA32.
    const std::uint8_t argb[4] = {0x40, 0x10, 0x20, 0x30};
    device.UploadTexture2D(1, 2, argb, sizeof(argb), 1, 1, kTexFormatARGB32, 1, 0, 0, 0);
    ASSERT_EQ(RecordedTextureUploads().size(), 1u);
    // The leading alpha byte 0x40 moves to the end and the three colour bytes each move one place
    // forward.
    EXPECT_EQ(RecordedTextureUploads()[0].bytes, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x40}));

    // Dimension 1 uploads nothing.
    m_GL.Clear();
    // Called directly, below the device, to reach the branch for a dimension that has no GL
    // target. It returns the number of bytes uploaded, which must be 0.
    const std::uint64_t bytes = UploadTextureLevels(device.GetApi(), device.GetState(), 5, 1, kTexFormatRGBA32,
                                                    argb, 0, 1, 1, 1, 1, 0);
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(m_GL.Filter("glTex").empty());
}

TEST_F(TexturesGLESTest, ShaderWritesOweBarriersForBindsAndUploads)
{
    GfxDeviceGLES& device = MakeES31Device();
    DeviceStateGLES& state = device.GetState();
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 0);
    device.UploadTexture2D(1, 2, pixels.data(), pixels.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    // A compute write into the texture, as a random-write bind stamps it.
    device.GetTextureRecord(1).lastWriteSerial = state.serial + 1;
    state.serial += 1;
    m_GL.Clear();

    // The update waits for the write: the barrier comes before the upload.
    device.UploadTextureSubData2D(1, pixels.data(), pixels.size(), 0, 0, 0, 4, 4, kTexFormatRGBA32, 0);
    const std::vector<std::string> calls = m_GL.Filter("gl");
    ASSERT_FALSE(calls.empty());
    // GL does not order shader image writes against later texture updates by itself, so a barrier
    // placed after the upload would be too late.
    EXPECT_EQ(calls.front(), Call("glMemoryBarrier", E(GL_TEXTURE_UPDATE_BARRIER_BIT)));
    m_GL.Clear();
    // The write is unchanged and the first update's barrier already covers it, so repeating the
    // update must not issue another.
    device.UploadTextureSubData2D(1, pixels.data(), pixels.size(), 0, 0, 0, 4, 4, kTexFormatRGBA32, 0);
    EXPECT_TRUE(m_GL.Filter("glMemoryBarrier").empty());

    // Sampling it owes the fetch barrier, issued once by the next draw.
    Bind(device, 0, 1);
    // Binding only notes that a barrier is owed. The update barrier did not settle this debt,
    // because each kind of access is tracked by its own barrier bit.
    EXPECT_TRUE(m_GL.Filter("glMemoryBarrier").empty());
    // The first draw issues the owed barrier and clears the debt, so the second adds nothing.
    device.BeforeDrawCall();
    device.BeforeDrawCall();
    EXPECT_EQ(m_GL.Filter("glMemoryBarrier"),
              std::vector<std::string>{Call("glMemoryBarrier", E(GL_TEXTURE_FETCH_BARRIER_BIT))});
}

TEST_F(TexturesGLESTest, LabelsOnlyWithTheExtensionAndOnlyForKnownIDs)
{
    m_GL.driver.extensions = {"GL_EXT_debug_label"};
    GfxDeviceGLES& device = MakeDevice();
    device.SetTextureParams(1, 2, 0, 0, 0, 0.0f, false, 0);
    const GLuint name = device.FindTextureRecord(1)->name;
    m_GL.Clear();
    device.SetTextureName(1, "Sky");
    // ID 2 has no record, and naming it must neither label anything nor create one, as the next
    // check confirms.
    device.SetTextureName(2, "Unknown");
    EXPECT_EQ(device.FindTextureRecord(2), nullptr);
    RenderSurfaceBase placeholder;
    // A surface with this flag has no GL object to label, so its name must be ignored.
    placeholder.flags = kSurfaceCreateNeverUsed;
    device.SetRenderSurfaceName(&placeholder, "Placeholder");
    RenderSurfaceBase renderbuffer;
    renderbuffer.renderbuffer = 33;
    device.SetRenderSurfaceName(&renderbuffer, "Depth");
    // The 0 is the length argument, which in EXT_debug_label means that the string is
    // null-terminated. The texture is labelled by its GL name and not by its ID.
    EXPECT_EQ(m_GL.Filter("glLabelObjectEXT"),
              (std::vector<std::string>{Call("glLabelObjectEXT", E(GL_TEXTURE), name, 0) + " Sky",
                                        Call("glLabelObjectEXT", E(GL_RENDERBUFFER), 33, 0) + " Depth"}));

    m_GL.driver.extensions.clear();
    // The second device is made without the extension. The log is not cleared here, so the empty
    // result below relies on MakeDevice starting a new one.
    GfxDeviceGLES& plain = MakeDevice();
    plain.SetTextureParams(1, 2, 0, 0, 0, 0.0f, false, 0);
    plain.SetTextureName(1, "Sky");
    EXPECT_TRUE(m_GL.Filter("glLabelObjectEXT").empty());
}

TEST_F(TexturesGLESTest, GLFormatFunctionsAnswerFromTheirTable)
{
    GfxDeviceGLES& device = MakeDevice();
    const GLApiLayer& api = device.GetApi();
    struct Case
    {
        // The channel count covers colour channels and leaves alpha to its own flag, so RGBA8
        // gives 3 and true, while GL_ALPHA gives 0 and true. Depth formats give 0 and false.
        GLenum internal, type, base;
        int channels;
        bool alpha;
    };
    const Case cases[] = {
        {GL_RGBA8, GL_UNSIGNED_BYTE, GL_RGBA, 3, true},
        {GL_RGB565, GL_UNSIGNED_SHORT_5_6_5, GL_RGB, 3, false},
        {GL_DEPTH24_STENCIL8, GL_UNSIGNED_INT_24_8, GL_DEPTH_STENCIL, 0, false},
        {GL_RG16F, GL_HALF_FLOAT, GL_RG, 2, false},
        {GL_R32I, GL_INT, GL_RED_INTEGER, 1, false},
        {GL_ALPHA, GL_UNSIGNED_BYTE, GL_ALPHA, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.internal);
        EXPECT_EQ(GetGLPixelType(api, c.internal), c.type);
        EXPECT_EQ(GetGLBaseFormat(c.internal), c.base);
        EXPECT_EQ(GetGLUploadInternalFormat(api, c.internal), c.internal); // ES 3: unchanged
        // Starts at -1, a count no format has, so a function that returns true without writing its
        // result is caught.
        int channels = -1;
        bool alpha = false;
        EXPECT_TRUE(GetGLFormatChannels(c.base, channels, alpha));
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(alpha, c.alpha);
    }
    int channels = 0;
    bool alpha = false;
    // Compressed formats have no pixel type or channel layout, which is reported as 0 and false
    // and not as a guess.
    EXPECT_EQ(GetGLPixelType(api, GL_COMPRESSED_RGB8_ETC2), 0u);
    EXPECT_FALSE(GetGLFormatChannels(GL_COMPRESSED_RGB8_ETC2, channels, alpha));
    EXPECT_TRUE(IsFloatGLFormat(GL_R11F_G11F_B10F));
    EXPECT_FALSE(IsFloatGLFormat(GL_RGBA8));
    EXPECT_TRUE(IsIntegerGLFormat(GL_RGBA32I));
}

TEST_F(TexturesGLESTest, RenderTextureImagesUseStorageWhereTheFormatAllowsIt)
{
    GfxDeviceGLES& device = MakeDevice();
    GLApiLayer& api = device.GetApi();
    // A full chain for 64 x 32 follows the longer side: 64, 32, 16, 8, 4, 2, 1, so 7 levels with 6
    // as the highest.
    AllocateRenderTextureImage(api, 2, GL_RGBA8, 64, 32, 1, true, 1);
    EXPECT_EQ(m_GL.Filter("glTex"),
              (std::vector<std::string>{Call("glTexStorage2D", E(GL_TEXTURE_2D), 7, E(GL_RGBA8), 64, 32),
                                        Call("glTexParameteri", E(GL_TEXTURE_2D), E(GL_TEXTURE_MAX_LEVEL), 6)}));
    // Storage already allocates every level, so mipmaps need not be generated just to make them
    // exist.
    EXPECT_TRUE(m_GL.Filter("glGenerateMipmap").empty());

    // Alpha cannot use storage without ES 2 storage: six faces, then mipmaps.
    m_GL.Clear();
    AllocateRenderTextureImage(api, 4, GL_ALPHA, 8, 8, 1, true, 1);
    const std::vector<std::string> images = m_GL.Filter("glTexImage2D");
    ASSERT_EQ(images.size(), 6u);
    // The sixth image is the negative Z face, the last of the cube targets, so the loop reached
    // every face.
    EXPECT_EQ(images[5], Call("glTexImage2D", E(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z), 0, E(GL_ALPHA), 8, 8, 0, E(GL_ALPHA),
                              E(GL_UNSIGNED_BYTE)));
    EXPECT_EQ(m_GL.Filter("glGenerateMipmap"),
              std::vector<std::string>{Call("glGenerateMipmap", E(GL_TEXTURE_CUBE_MAP))});
}
