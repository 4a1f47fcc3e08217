/*
 * Compares the PNG and JPEG decoders, pixel for pixel, with independent readers: libpng's
 * simplified API for PNG and the djpeg tool for JPEG. The inputs derive from one shipped PNG,
 * which is read once, stripped of its colour chunks and turned into a JPEG on first use; these
 * cached fixtures are shared by the tests and must not be changed. Each decode goes through
 * DecodeWith, which reads the header, allocates and then decodes. The last tests cover refusals
 * and damaged input.
 */
#include "Runtime/Textures/ImageCodecs/ImageDecoder.h"

#include "tests/Runtime/Textures/ImageCodecs/CodecTestSupport.h"

#include <cmath>

namespace
{
const Bytes& ShippedPng()
{
    static const Bytes bytes = ReadFileBytes(ORVIX_PNGTEST_PNG);
    return bytes;
}

// pngtest.png without the chunks that make readers correct colours.
const Bytes& PlainPng()
{
    static const Bytes bytes = CutPngChunks(ShippedPng(), {"gAMA", "sRGB", "cHRM"});
    return bytes;
}

// cjpeg's file from pngtest.png's RGB pixels, and djpeg's pixels of it.
struct JpegFixture
{
    Bytes jpeg;
    // The reference is what djpeg makes of the JPEG, not the PNG's pixels, because JPEG
    // compression loses detail.
    Bytes expected;
    int width = 0;
    int height = 0;
};

const JpegFixture& Jpeg()
{
    // The lambda runs once, on the first call to Jpeg, so both tools are started a single time per
    // process.
    static const JpegFixture fixture = [] {
        JpegFixture f;
        int width = 0, height = 0;
        const Bytes rgb = SimplifiedRead(PlainPng(), PNG_FORMAT_RGB, &width, &height);
        Bytes ppm;
        const std::string header =
            "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        ppm.assign(header.begin(), header.end());
        ppm.insert(ppm.end(), rgb.begin(), rgb.end());
        const std::string ppmPath = TempPath("in.ppm"), jpgPath = TempPath("out.jpg"),
                          outPath = TempPath("djpeg.ppm");
        WriteFileBytes(ppmPath, ppm);
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value. A failed tool therefore doesn't stop here, and tests have to check the
        // fixture before they use it.
        EXPECT_EQ(0, std::system((std::string(ORVIX_CJPEG) + " -quality 90 -outfile " + jpgPath +
                                  " " + ppmPath).c_str()));
        EXPECT_EQ(0, std::system((std::string(ORVIX_DJPEG) + " -ppm -outfile " + outPath + " " +
                                  jpgPath).c_str()));
        f.jpeg = ReadFileBytes(jpgPath);
        f.expected = ReadPpmPixels(ReadFileBytes(outPath), &f.width, &f.height);
        // Both results are in memory by now, so the temporary files can go.
        std::remove(ppmPath.c_str());
        std::remove(jpgPath.c_str());
        std::remove(outPath.c_str());
        return f;
    }();
    return fixture;
}
} // namespace

TEST(PngDecoderTest, ShippedFixtureIsTheInterlacedRgbaFileWithGamma)
{
    // 8 signature bytes and the 25-byte IHDR chunk make 33, which covers every index read below.
    ASSERT_GT(ShippedPng().size(), 33u);
    // The IHDR data starts at 16, after the signature, chunk length and type: width at 16, height
    // at 20, colour type at 25, interlacing at 28.
    EXPECT_EQ(91u, BigEndian32(&ShippedPng()[16]));
    EXPECT_EQ(69u, BigEndian32(&ShippedPng()[20]));
    EXPECT_EQ(6, ShippedPng()[25]); // RGBA
    EXPECT_EQ(1, ShippedPng()[28]); // interlaced
    EXPECT_TRUE(HasPngChunk(ShippedPng(), "gAMA"));
    EXPECT_FALSE(HasPngChunk(PlainPng(), "gAMA"));
}

TEST(PngDecoderTest, EveryTargetOrderMatchesTheSimplifiedReader)
{
    struct Case
    {
        TextureFormat format;
        std::uint32_t simplified;
    };
    for (const Case& c : {Case{kTexFormatRGBA32, PNG_FORMAT_RGBA},
                          Case{kTexFormatARGB32, PNG_FORMAT_ARGB},
                          Case{kTexFormatBGRA32, PNG_FORMAT_BGRA}})
    {
        SCOPED_TRACE(c.format);
        PngDecoder decoder;
        // The file without colour chunks is used so that no gamma correction separates the two
        // readers.
        const DecodeResult result = DecodeWith(decoder, PlainPng(), c.format, 4);
        ASSERT_FALSE(result.error);
        EXPECT_EQ(91, result.width);
        EXPECT_EQ(69, result.height);
        EXPECT_EQ(SimplifiedRead(PlainPng(), c.simplified), result.pixels);
    }
}

TEST(PngDecoderTest, FileGammaIsCorrectedToAScreenGammaOfTwo)
{
    // The stored values before correction, from which the expected ones are computed.
    const Bytes plain = SimplifiedRead(PlainPng(), PNG_FORMAT_RGBA);
    PngDecoder decoder;
    const DecodeResult result = DecodeWith(decoder, ShippedPng(), kTexFormatRGBA32, 4);
    ASSERT_FALSE(result.error);
    ASSERT_EQ(plain.size(), result.pixels.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < plain.size(); ++i)
    {
        const bool alpha = i % 4 == 3;
        // The exponent is 1 / (0.45455 * 2), about 1.1, so mid tones get darker: 128 becomes 119,
        // while 0 and 255 stay. Alpha is coverage, not colour, and must come through unchanged.
        const int expected =
            alpha ? plain[i]
                  : int(std::lround(255.0 * std::pow(plain[i] / 255.0, 1.0 / (0.45455 * 2.0))));
        // Counted rather than checked one by one, so a failure prints one total and not thousands
        // of lines.
        mismatches += result.pixels[i] != expected;
    }
    EXPECT_EQ(0, mismatches);
}

TEST(PngDecoderTest, SubByteGreyAndPaletteTransparencyExpand)
{
    // 4-bit grey: two pixels per byte, 0x0 and 0xF then 0x8 and 0x3.
    const Bytes grey = WritePngWithLibpng(2, 2, 4, PNG_COLOR_TYPE_GRAY, {{0x0F}, {0x83}});
    PngDecoder greyDecoder;
    const DecodeResult g = DecodeWith(greyDecoder, grey, kTexFormatRGBA32, 4);
    ASSERT_FALSE(g.error);
    Bytes expected;
    // A 4-bit level is widened by repeating its digit: 0x8 becomes 0x88, so 0xF reaches the full
    // 0xFF. Grey fills all three colours, and alpha is opaque.
    for (int level : {0x00, 0xFF, 0x88, 0x33})
        expected.insert(expected.end(), {std::uint8_t(level), std::uint8_t(level),
                                         std::uint8_t(level), 255});
    EXPECT_EQ(expected, g.pixels);

    const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    // Two alpha values for three palette entries: the third has none and must come out opaque.
    const Bytes paletted = WritePngWithLibpng(3, 1, 8, PNG_COLOR_TYPE_PALETTE, {{0, 1, 2}},
                                              palette, {0, 128});
    PngDecoder paletteDecoder;
    const DecodeResult p = DecodeWith(paletteDecoder, paletted, kTexFormatARGB32, 4);
    ASSERT_FALSE(p.error);
    // Alpha leads in ARGB32, so index 1 gives 128, 40, 50, 60.
    EXPECT_EQ((Bytes{0, 10, 20, 30, 128, 40, 50, 60, 255, 70, 80, 90}), p.pixels);
}

TEST(JpegDecoderTest, MatchesTheReferenceDecoderInEveryOrder)
{
    const JpegFixture& f = Jpeg();
    // Stops here if cjpeg or djpeg failed while the fixture was made.
    ASSERT_FALSE(f.jpeg.empty());
    ASSERT_EQ(std::size_t(f.width) * f.height * 3, f.expected.size());
    JpegDecoder rgbDecoder;
    const DecodeResult rgb = DecodeWith(rgbDecoder, f.jpeg, kTexFormatRGB24, 3);
    ASSERT_FALSE(rgb.error);
    EXPECT_EQ(91, rgb.width);
    EXPECT_EQ(69, rgb.height);
    EXPECT_EQ(f.expected, rgb.pixels);

    struct Case
    {
        TextureFormat format;
        int bytes;
        int r, g, b, a; // byte positions; a < 0 without alpha
    };
    for (const Case& c : {Case{kTexFormatRGBA32, 4, 0, 1, 2, 3}, Case{kTexFormatARGB32, 4, 1, 2, 3, 0},
                          Case{kTexFormatBGR24, 3, 2, 1, 0, -1}, Case{kTexFormatBGRA32, 4, 2, 1, 0, 3}})
    {
        SCOPED_TRACE(c.format);
        JpegDecoder decoder;
        const DecodeResult result = DecodeWith(decoder, f.jpeg, c.format, c.bytes);
        ASSERT_FALSE(result.error);
        Bytes asRgb;
        bool opaque = true;
        // Puts each pixel back into RGB order, so one reference serves all formats. In BGRA32, red
        // is taken from i + 2, green from i + 1 and blue from i.
        for (std::size_t i = 0; i < result.pixels.size(); i += std::size_t(c.bytes))
        {
            asRgb.push_back(result.pixels[i + c.r]);
            asRgb.push_back(result.pixels[i + c.g]);
            asRgb.push_back(result.pixels[i + c.b]);
            // JPEG has no alpha, so the decoder must supply 255 where the format has room for it.
            opaque = opaque && (c.a < 0 || result.pixels[i + c.a] == 255);
        }
        EXPECT_EQ(f.expected, asRgb);
        EXPECT_TRUE(opaque);
    }
}

TEST(JpegDecoderTest, AFileCutBeforeItsEndMarkerStillDecodes)
{
    const JpegFixture& f = Jpeg();
    ASSERT_GE(f.jpeg.size(), 2u);
    // The file must really end in the end marker FF D9; otherwise the cut below would remove image
    // data.
    ASSERT_EQ(0xFF, f.jpeg[f.jpeg.size() - 2]);
    ASSERT_EQ(0xD9, f.jpeg.back());
    const Bytes cut(f.jpeg.begin(), f.jpeg.end() - 2);
    JpegDecoder decoder;
    const DecodeResult result = DecodeWith(decoder, cut, kTexFormatRGB24, 3);
    ASSERT_FALSE(result.error);
    // Only the marker is gone and all the image data is there, so the pixels must match in full.
    EXPECT_EQ(f.expected, result.pixels);
}

TEST(ImageDecoderTest, UnsupportedTargetsFail)
{
    PngDecoder png;
    DecodeResult result = DecodeWith(png, PlainPng(), kTexFormatRGB565, 2);
    EXPECT_TRUE(result.error);
    // Asked of the decoder, not of the result: DecodeWith copies the size before decoding, whereas
    // a failed decoder reports 0.
    EXPECT_EQ(0, png.GetWidth());
    JpegDecoder jpeg;
    result = DecodeWith(jpeg, Jpeg().jpeg, kTexFormatRGB565, 2);
    EXPECT_TRUE(result.error);
    EXPECT_EQ(0, jpeg.GetHeight());
}

TEST(ImageDecoderTest, NullSourceIsAnError)
{
    PngDecoder decoder;
    decoder.SetSource(nullptr, ReadMemoryByteSource);
    // The error is set by SetSource itself; no decode is attempted.
    EXPECT_TRUE(decoder.HasError());
    EXPECT_EQ(0, decoder.GetWidth());
}

// Every prefix and a spread of flipped bytes: the decoders report an error
// or decode, and never read or write outside their buffers (run under
// AddressSanitizer to see the second half).
TEST(ImageDecoderTest, TruncatedAndCorruptFilesFailCleanly)
{
    struct Input
    {
        const Bytes* bytes;
        bool jpeg;
    };
    for (const Input& input : {Input{&ShippedPng(), false}, Input{&Jpeg().jpeg, true}})
    {
        const Bytes& whole = *input.bytes;
        int truncatedFailures = 0, cases = 0;
        // Steps by one byte up to length 16, then by about a sixteenth of the length: 16 leads to
        // 18, 32 to 35. Short prefixes, which end inside the headers, are tried closely and long
        // ones sparsely. The whole file is never reached.
        for (std::size_t length = 0; length < whole.size(); length += 1 + length / 16)
        {
            const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
            PngDecoder png;
            JpegDecoder jpeg;
            // The cast gives both branches of the conditional the common base type.
            ImageDecoder& decoder = input.jpeg ? static_cast<ImageDecoder&>(jpeg) : png;
            const DecodeResult result = DecodeWith(decoder, cut, kTexFormatRGBA32, 4);
            truncatedFailures += result.error;
            ++cases;
        }
        // A JPEG cut anywhere may still decode (the source ends it); a PNG
        // cut anywhere may not.
        if (!input.jpeg)
        {
            EXPECT_EQ(cases, truncatedFailures);
        }
        for (std::size_t at = 0; at < whole.size(); at += 7)
        {
            Bytes corrupt = whole;
            // XOR with a value other than zero changes the byte every time, so no run repeats the
            // intact file.
            corrupt[at] ^= 0x5A;
            PngDecoder png;
            JpegDecoder jpeg;
            ImageDecoder& decoder = input.jpeg ? static_cast<ImageDecoder&>(jpeg) : png;
            // The result is dropped, because a changed byte may or may not spoil the file: either
            // outcome is accepted as long as the call returns.
            DecodeWith(decoder, corrupt, kTexFormatRGBA32, 4);
        }
    }
}
