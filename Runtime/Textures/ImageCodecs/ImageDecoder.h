// Readers of PNG and JPEG bytes behind one interface. A decoder reads its
// header when given a source, then decodes once into caller memory in one of
// a few 8-bit formats. Every failure (corrupt or truncated bytes, a format the
// decoder cannot produce) only sets the error flag: decoders never report and
// never end the process; the caller checks HasError and discards the result.
// Independent objects without shared state; any thread.
#pragma once

#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// Delivers up to `count` bytes into `destination`; returns how many it gave.
typedef std::size_t (*ImageReadFunction)(void* user, void* destination, std::size_t count);

// Decode flag: the first decoded row goes to the last destination row.
constexpr std::uint32_t kDecodeBottomUp = 1u << 0;

// A source over bytes in memory: each read copies min(remaining, asked)
// bytes and advances.
struct MemoryByteSource
{
    const std::uint8_t* data = nullptr;
    std::size_t remaining = 0;
};
std::size_t ReadMemoryByteSource(void* source, void* destination, std::size_t count);

class ImageDecoder
{
public:
    virtual ~ImageDecoder() = default;
    // Stores the source and reads the header. A null user pointer is an error.
    void SetSource(void* user, ImageReadFunction read);
    virtual void ReadHeader() = 0;
    // Writes width x height pixels at rowBytes apart, format by format.
    virtual void Decode(void* destination, int rowBytes, std::uint32_t flags,
                        TextureFormat format) = 0;

    bool HasError() const { return m_Error; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

protected:
    std::size_t Read(void* destination, std::size_t count) { return m_Read(m_User, destination, count); }
    void Fail()
    {
        m_Error = true;
        m_Width = 0;
        m_Height = 0;
    }

    bool m_Error = false;
    std::int32_t m_Width = 0;
    std::int32_t m_Height = 0;
    void* m_User = nullptr;
    ImageReadFunction m_Read = nullptr;
};

struct png_struct_def;
struct png_info_def;

// Targets BGRA32, ARGB32 and RGBA32 (alpha 255 added when the file has none).
class PngDecoder : public ImageDecoder
{
public:
    PngDecoder() = default;
    ~PngDecoder() override;
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    void ReadHeader() override;
    void Decode(void* destination, int rowBytes, std::uint32_t flags, TextureFormat format) override;
    // With checking on (the default) a chunk with a bad CRC fails the decode;
    // off, such chunks are used as they are.
    void SetCheckCrc(bool check) { m_CheckCrc = check; }

private:
    static void ReadCallback(png_struct_def* png, std::uint8_t* destination, std::size_t count);
    void Destroy();
    bool DecodeRows(void* destination, int rowBytes, std::uint32_t flags, TextureFormat format);

    png_struct_def* m_Png = nullptr;
    png_info_def* m_Info = nullptr;
    // Row pointers of a decode in progress; freed on every path.
    std::uint8_t** m_Rows = nullptr;
    bool m_CheckCrc = true;
};

struct jpeg_decompress_struct;
struct JpegErrorManager;

// Targets RGB24, RGBA32, ARGB32, BGR24 and BGRA32 (alpha 255). A file cut
// short still decodes: the source supplies an end-of-image marker after the
// last bytes.
class JpegDecoder : public ImageDecoder
{
public:
    JpegDecoder() = default;
    ~JpegDecoder() override;
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    void ReadHeader() override;
    void Decode(void* destination, int rowBytes, std::uint32_t flags, TextureFormat format) override;

    // Bytes asked of the source per refill.
    static constexpr std::size_t kRefillBytes = 65536;

private:
    void Destroy();
    bool DecodeRows(void* destination, int rowBytes, std::uint32_t flags, TextureFormat format);

    jpeg_decompress_struct* m_Decompress = nullptr;
    JpegErrorManager* m_ErrorManager = nullptr;
};
