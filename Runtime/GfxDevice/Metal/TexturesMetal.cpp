// Texture records and their pool, the format tables, uploads, native
// textures, sampler settings, binding with the per-unit cache, and labels.
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

// Pool

namespace
{
// Record indices are kept in single bytes: 0 to 254 name records and 255 is left to mark the end
// of the free list. The free count of 255 also just fits into a byte.
constexpr int kRecordsPerPage = 255;

// A block of records with its own free list threaded through the unused ones. Within 4096 bytes a
// record can take at most 16 bytes: 255 * 16 = 4080, which leaves 16 for the link and the two
// counters.
struct RecordPage
{
    MetalTextureRecord records[kRecordsPerPage];
    RecordPage* next;
    std::uint8_t firstFree;
    std::uint8_t freeCount;
};
static_assert(sizeof(RecordPage) <= 4096, "a page is 4 KiB");

// The pages form one list and are kept until Destroy. allocateFrom and releaseTo remember the page
// that served the last search, which spares most calls a walk through the list; they may name
// different pages.
struct PoolState
{
    RecordPage* pages = nullptr;
    RecordPage* allocateFrom = nullptr;
    RecordPage* releaseTo = nullptr;
    int pageCount = 0;
};
PoolState s_Pool;

// A free record's first byte holds the next free record's index.
std::uint8_t& NextFree(MetalTextureRecord& record)
{
    // Valid only while the record is free, since in a live record this byte belongs to the
    // record's own data.
    return *reinterpret_cast<std::uint8_t*>(&record);
}

RecordPage* NewPage()
{
    // This is raw memory and no constructor runs on it, so every field of the page has to be set
    // below. Allocate constructs a record when it hands it out.
    void* memory = MemoryAllocate(4096, kMemGfxDevice, alignof(RecordPage), __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    auto* page = static_cast<RecordPage*>(memory);
    for (int i = 0; i < kRecordsPerPage; ++i)
    {
        std::memset(static_cast<void*>(&page->records[i]), 0, sizeof(MetalTextureRecord));
        // Record 0 leads to 1, and so on up to record 254, which holds 255. That index lies past
        // the array but is never followed, because freeCount has reached 0 by then.
        NextFree(page->records[i]) = static_cast<std::uint8_t>(i + 1);
    }
    page->next = s_Pool.pages;
    page->firstFree = 0;
    page->freeCount = kRecordsPerPage;
    s_Pool.pages = page;
    ++s_Pool.pageCount;
    return page;
}

bool PageHolds(const RecordPage* page, const MetalTextureRecord* record)
{
    // Ownership is decided by address alone, so Release can find a record's page without a back
    // pointer in the record.
    return record >= page->records && record < page->records + kRecordsPerPage;
}

void CreatePool(void*)
{
    MetalTextureRecordPool::Create();
}

void DestroyPool(void*)
{
    MetalTextureRecordPool::Destroy();
}

StartupShutdownRegistrar s_PoolRegistrar(CreatePool, DestroyPool);
} // namespace

const std::shared_ptr<mtl::Texture>& MetalTextureRecord::Shared() const
{
    // A shared empty pointer lets the method return a reference even when the record has no
    // texture.
    static const std::shared_ptr<mtl::Texture> none;
    return retained != nullptr ? *retained : none;
}

// The shared pointer lives on the heap and the record stores just its address, which keeps the
// record small enough for its page. Null frees the holder, a second texture reuses it, and a first
// one allocates it.
void MetalTextureRecord::SetTexture(std::shared_ptr<mtl::Texture> texture)
{
    if (texture == nullptr)
    {
        delete retained;
        retained = nullptr;
    }
    else if (retained != nullptr)
        *retained = std::move(texture);
    else
        retained = new std::shared_ptr<mtl::Texture>(std::move(texture));
}

namespace MetalTextureRecordPool
{
// Nothing to prepare: the pool starts out empty and Allocate makes the first page when it is
// needed.
void Create() {}

// Frees the pages without running record destructors, so records still in use have to be released
// before, as ReleaseTextureRecords does. The final reset also clears the two remembered pages,
// which would otherwise point to freed memory.
void Destroy()
{
    while (s_Pool.pages != nullptr)
    {
        // Read before the page is freed, since the link is stored inside it.
        RecordPage* next = s_Pool.pages->next;
        MemoryFree(s_Pool.pages, kMemGfxDevice);
        s_Pool.pages = next;
    }
    s_Pool = PoolState();
}

// Tries the remembered page, then the first page with room, then a new page; null means that no
// memory was left. On a fresh page the first call takes record 0 and leaves firstFree at 1 and
// freeCount at 254.
MetalTextureRecord* Allocate()
{
    RecordPage* page = s_Pool.allocateFrom;
    if (page == nullptr || page->freeCount == 0)
    {
        page = s_Pool.pages;
        while (page != nullptr && page->freeCount == 0)
            page = page->next;
        if (page == nullptr)
            page = NewPage();
        if (page == nullptr)
            return nullptr;
        s_Pool.allocateFrom = page;
    }
    MetalTextureRecord* record = &page->records[page->firstFree];
    // The link has to be read before the constructor below runs, because the new record overwrites
    // that byte.
    page->firstFree = NextFree(*record);
    --page->freeCount;
    return new (record) MetalTextureRecord();
}

void Release(MetalTextureRecord* record)
{
    if (record == nullptr)
        return;
    RecordPage* page = s_Pool.releaseTo;
    if (page == nullptr || !PageHolds(page, record))
    {
        page = s_Pool.pages;
        while (page != nullptr && !PageHolds(page, record))
            page = page->next;
        // A record that lies in none of the pages is ignored.
        if (page == nullptr)
            return;
        s_Pool.releaseTo = page;
    }
    // The texture is let go first, and the link is written only after the destructor, when the
    // bytes are free to use. If record 7 is released while firstFree is 12, its first byte becomes
    // 12 and firstFree becomes 7, so the next allocation from this page gets record 7 again.
    record->SetTexture(nullptr);
    record->~MetalTextureRecord();
    NextFree(*record) = page->firstFree;
    page->firstFree = static_cast<std::uint8_t>(record - page->records);
    ++page->freeCount;
}

int PageCount()
{
    return s_Pool.pageCount;
}
} // namespace MetalTextureRecordPool

MetalTextureRecord* FindMetalTextureRecord(std::int32_t texture)
{
    // The native handle stored for a texture ID is the address of its record, not of the Metal
    // texture. Handles that were stored in any other way must not come through here.
    return reinterpret_cast<MetalTextureRecord*>(LookupNativeTexture(texture));
}

// Format tables

mtl::PixelFormat TextureFormatToMetalPixelFormat(TextureFormat format, int colorSpace)
{
    using P = mtl::PixelFormat;
    // Colour space 1 selects the sRGB variant where the table has one; the other formats ignore
    // it.
    const bool srgb = colorSpace == 1;
    switch (format)
    {
    case kTexFormatAlpha8:
        return P::A8Unorm;
    case kTexFormatARGB4444:
    case kTexFormatRGBA4444:
        return P::ABGR4Unorm;
    // These four share one pixel format because MetalUploadFormat has the first three converted to
    // RGBA32 before upload. The two tables have to agree: a format that is given a pixel format of
    // another layout here needs a conversion there.
    case kTexFormatRGB24:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatRGBA32:
        return srgb ? P::RGBA8Unorm_sRGB : P::RGBA8Unorm;
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat:
        return P::RGBA32Float;
    case kTexFormatRGB565:
        return P::B5G6R5Unorm;
    case kTexFormatAlpha16:
        return P::R16Unorm;
    case kTexFormatBGRA32:
        return srgb ? P::BGRA8Unorm_sRGB : P::BGRA8Unorm;
    case kTexFormatRHalf:
        return P::R16Float;
    case kTexFormatRGHalf:
        return P::RG16Float;
    case kTexFormatRGBAHalf:
        return P::RGBA16Float;
    case kTexFormatRFloat:
        return P::R32Float;
    case kTexFormatRGFloat:
        return P::RG32Float;
    case kTexFormatPVRTC_RGB_2BPP:
        return srgb ? P::PVRTC_RGB_2BPP_sRGB : P::PVRTC_RGB_2BPP;
    case kTexFormatPVRTC_RGBA_2BPP:
        return srgb ? P::PVRTC_RGBA_2BPP_sRGB : P::PVRTC_RGBA_2BPP;
    case kTexFormatPVRTC_RGB_4BPP:
        return srgb ? P::PVRTC_RGB_4BPP_sRGB : P::PVRTC_RGB_4BPP;
    case kTexFormatPVRTC_RGBA_4BPP:
        return srgb ? P::PVRTC_RGBA_4BPP_sRGB : P::PVRTC_RGBA_4BPP;
    case kTexFormatEAC_R11:
        return P::EAC_R11Unorm;
    case kTexFormatEAC_R11_SIGNED:
        return P::EAC_R11Snorm;
    case kTexFormatEAC_RG11:
        return P::EAC_RG11Unorm;
    case kTexFormatEAC_RG11_SIGNED:
        return P::EAC_RG11Snorm;
    case kTexFormatETC2_RGB8:
        return srgb ? P::ETC2_RGB8_sRGB : P::ETC2_RGB8;
    case kTexFormatETC2_RGB8_A1:
        return srgb ? P::ETC2_RGB8A1_sRGB : P::ETC2_RGB8A1;
    case kTexFormatETC2_RGBA8:
        return srgb ? P::EAC_RGBA8_sRGB : P::EAC_RGBA8;
    default:
        return P::Invalid;
    }
}

TextureFormat MetalUploadFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatARGB4444:
        return kTexFormatRGBA4444;
    case kTexFormatRGB24:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
        return kTexFormatRGBA32;
    default:
        return format;
    }
}

namespace
{
bool IsPVRTC(TextureFormat format)
{
    // Relies on the PVRTC formats having consecutive values between these two.
    return format >= kTexFormatPVRTC_RGB_2BPP && format <= kTexFormatPVRTC_RGBA_4BPP;
}
} // namespace

// Small mips of compressed formats are left out, down to the smallest size the format allows. A
// minimum of 4 drops the 2 and 1 pixel levels, so a chain of 9 keeps 7. A 4-bit PVRTC cube has a
// minimum of 16, drops 4 and keeps 5. At least one level remains, however short the chain is.
int MetalUploadLevelCount(TextureFormat format, int dimension, int mipCount)
{
    const TextureFormat upload = MetalUploadFormat(format);
    const bool cube4bpp = dimension == 4 && (format == kTexFormatPVRTC_RGB_4BPP ||
                                             format == kTexFormatPVRTC_RGBA_4BPP);
    const int minimum = cube4bpp ? 16 : GetMinimumCompressedSize(upload);
    const int dropped = CalculateMipMapCount(minimum, minimum, 1) - 1;
    return mipCount > dropped ? mipCount - dropped : 1;
}

// The sRGB request has an effect on the 8-bit formats BGRA8, RGBA8 and R8; the others return the
// same format either way.
mtl::PixelFormat RenderTextureFormatToMetalPixelFormat(int format, bool srgb)
{
    using P = mtl::PixelFormat;
    switch (format)
    {
    case kRTFormatColor8888:
    case kRTFormatColorBGRA8:
        return srgb ? P::BGRA8Unorm_sRGB : P::BGRA8Unorm;
    case kRTFormatColorHalf4:
        return P::RGBA16Float;
    case kRTFormatColor565:
        return P::B5G6R5Unorm;
    case kRTFormatColor4444:
        return P::ABGR4Unorm;
    case kRTFormatColor1555:
        return P::A1BGR5Unorm;
    case kRTFormatDefault:
        return srgb ? P::RGBA8Unorm_sRGB : P::RGBA8Unorm;
    case kRTFormatColor1010102:
        return P::RGB10A2Unorm;
    case kRTFormatDefaultHDR:
        return P::RG11B10Float;
    case kRTFormatColorFloat4:
        return P::RGBA32Float;
    case kRTFormatColorFloat2:
        return P::RG32Float;
    case kRTFormatColorFloat1:
        return P::R32Float;
    case kRTFormatColorHalf2:
        return P::RG16Float;
    case kRTFormatColorHalf1:
        return P::R16Float;
    case kRTFormatColor8:
        return srgb ? P::R8Unorm_sRGB : P::R8Unorm;
    case kRTFormatColorInt4:
        return P::RGBA32Uint;
    case kRTFormatColorInt2:
        return P::RG32Uint;
    case kRTFormatColorInt1:
        return P::R32Uint;
    default:
        return P::Invalid;
    }
}

mtl::PixelFormat DepthFormatToMetalPixelFormat(int depthFormat)
{
    // Both depth formats use the same float format. The stencil that goes with the 24-bit one is a
    // separate texture made by CreateRenderDepthSurface.
    return depthFormat == kDepthFormat16 || depthFormat == kDepthFormat24
               ? mtl::PixelFormat::Depth32Float
               : mtl::PixelFormat::Invalid;
}

// Names the image format with the same memory layout as a pixel format. The sRGB variants share an
// entry with the plain ones because the bytes are copied as stored. kTexFormatNone makes read-back
// fail and makes a grab that needs conversion refuse.
TextureFormat MetalReadbackFormat(mtl::PixelFormat format)
{
    using P = mtl::PixelFormat;
    switch (format)
    {
    case P::RGBA8Unorm:
    case P::RGBA8Unorm_sRGB:
        return kTexFormatRGBA32;
    case P::BGRA8Unorm:
    case P::BGRA8Unorm_sRGB:
        return kTexFormatBGRA32;
    case P::RGBA16Float:
        return kTexFormatRGBAHalf;
    case P::RG16Float:
        return kTexFormatRGHalf;
    case P::R16Float:
        return kTexFormatRHalf;
    case P::RGBA32Float:
        return kTexFormatRGBAFloat;
    case P::RG32Float:
        return kTexFormatRGFloat;
    case P::R32Float:
        return kTexFormatRFloat;
    default:
        return kTexFormatNone;
    }
}

// Records of the device

MetalTextureRecord* GfxDeviceMetal::AddTextureRecord(TextureID texture)
{
    MetalTextureRecord* record = MetalTextureRecordPool::Allocate();
    if (record == nullptr)
        return nullptr;
    // The base class is named on purpose: this class's own RegisterNativeTexture takes the handle
    // for a Metal texture, while here it is a record. Callers first check that the ID has no
    // record, since an old one would drop out of the map without being released.
    GfxDevice::RegisterNativeTexture(texture, reinterpret_cast<std::intptr_t>(record), 0);
    m_TextureRecords[texture] = record;
    return record;
}

void GfxDeviceMetal::RemoveTextureRecord(TextureID texture)
{
    MetalTextureRecord* record = FindMetalTextureRecord(texture);
    if (record == nullptr)
        return;
    // Both tables forget the record before it returns to the pool, so no lookup can reach a record
    // that has been freed or given to another texture.
    GfxDevice::UnregisterNativeTexture(texture);
    m_TextureRecords.erase(texture);
    MetalTextureRecordPool::Release(record);
}

void GfxDeviceMetal::ReleaseTextureRecords()
{
    for (const auto& [texture, record] : m_TextureRecords)
    {
        // The ID may lead to a different handle by now; in that case the entry is left alone and
        // just the record is released.
        if (FindMetalTextureRecord(texture) == record)
            GfxDevice::UnregisterNativeTexture(texture);
        MetalTextureRecordPool::Release(record);
    }
    m_TextureRecords.clear();
}

void GfxDeviceMetal::RegisterNativeTexture(TextureID texture, std::intptr_t nativeHandle, int)
{
    auto* native = reinterpret_cast<mtl::Texture*>(nativeHandle);
    // shared_from_this adds the record as a further owner, so the texture must already be held by
    // a shared pointer. A null handle empties the record but keeps it.
    RegisterTexture(texture, native != nullptr ? native->shared_from_this() : nullptr);
}

void GfxDeviceMetal::RegisterTexture(TextureID texture, std::shared_ptr<mtl::Texture> native)
{
    // An existing record is kept and just its texture changes, so filter, wrap and anisotropy
    // survive the exchange.
    MetalTextureRecord* record = FindMetalTextureRecord(texture);
    if (record == nullptr)
        record = AddTextureRecord(texture);
    if (record != nullptr)
        record->SetTexture(std::move(native));
}

void GfxDeviceMetal::UnregisterNativeTexture(TextureID texture)
{
    RemoveTextureRecord(texture);
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    RemoveTextureRecord(texture);
}

// Hands out the Metal texture itself, not the record behind the ID. The caller gets a plain
// pointer that does not keep the texture alive.
std::intptr_t GfxDeviceMetal::GetNativeTexturePointer(TextureID texture)
{
    const MetalTextureRecord* record = FindMetalTextureRecord(texture);
    return record != nullptr ? reinterpret_cast<std::intptr_t>(record->Texture()) : 0;
}

void GfxDeviceMetal::SetTextureName(TextureID texture, const char* name)
{
    const MetalTextureRecord* record = FindMetalTextureRecord(texture);
    if (record != nullptr && record->Texture() != nullptr && name != nullptr)
        record->Texture()->setLabel(name);
}

void GfxDeviceMetal::SetTextureParams(TextureID texture, int, int filter, int wrap, int anisotropy,
                                      float, bool hasMips, int)
{
    MetalTextureRecord* record = FindMetalTextureRecord(texture);
    // The settings live in the record, so they are dropped when the texture has none yet; they
    // have to be set after it was created or registered.
    if (record == nullptr)
        return;
    record->filter = static_cast<std::uint8_t>(filter);
    record->wrap = static_cast<std::uint8_t>(wrap);
    record->anisotropy = static_cast<std::uint8_t>(anisotropy);
    // Bit 0 of the flags records whether the texture has mips; the other bits are kept.
    record->flags = static_cast<std::uint8_t>(hasMips ? record->flags | 1u : record->flags & ~1u);
}

// Uploads

void GfxDeviceMetal::UploadTexture2D(TextureID texture, int dimension, const std::uint8_t* data,
                                     std::size_t, int width, int height, int format, int mipCount,
                                     std::uint32_t, int, int colorSpace)
{
    if (width == 0 || height == 0)
        return;
    UploadTextureMetal(texture, dimension, format, data, 0, width, height, 1, mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const std::uint8_t* data, std::size_t,
                                       std::size_t faceDataSize, int size, int format, int mipCount,
                                       std::uint32_t, int colorSpace)
{
    // The size of one face serves as the distance between faces in the data; 4 is the cube
    // dimension.
    UploadTextureMetal(texture, 4, format, data, faceDataSize, size, size, 1, mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const std::uint8_t* data, std::size_t,
                                     int width, int height, int depth, int format, int mipCount,
                                     std::uint32_t)
{
    // Colour space 0 means that volume textures never get an sRGB format.
    UploadTextureMetal(texture, 3, format, data, 0, width, height, depth, mipCount, 0);
}

// Common path of the three upload calls. It creates the texture if the record has none, otherwise
// it refills the existing one, then writes faces, mip levels and depth slices in the order in
// which they lie in the data. Null data creates the texture without filling it.
void GfxDeviceMetal::UploadTextureMetal(TextureID texture, int dimension, TextureFormat format,
                                        const std::uint8_t* data, std::size_t faceStride, int width,
                                        int height, int depth, int mipCount, int colorSpace)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    const mtl::PixelFormat pixelFormat = TextureFormatToMetalPixelFormat(format, colorSpace);
    const TextureFormat uploadFormat = MetalUploadFormat(format);
    const int levels = MetalUploadLevelCount(format, dimension, mipCount);
    MetalTextureRecord* record = FindMetalTextureRecord(texture);
    if (record == nullptr || record->Texture() == nullptr)
    {
        auto descriptor = mtl::New<mtl::TextureDescriptor>(mtl::ClassNamed("MTLTextureDescriptor"));
        descriptor->width = static_cast<std::uint32_t>(width);
        descriptor->height = static_cast<std::uint32_t>(height);
        descriptor->depth = static_cast<std::uint32_t>(depth);
        descriptor->pixelFormat = pixelFormat;
        descriptor->mipmapLevelCount = static_cast<std::uint32_t>(levels);
        descriptor->textureType = dimension == 3   ? mtl::TextureType::Type3D
                                  : dimension == 4 ? mtl::TextureType::TypeCube
                                                   : mtl::TextureType::Type2D;
        std::shared_ptr<mtl::Texture> made = m_Device->newTextureWithDescriptor(*descriptor);
        if (record == nullptr)
            record = AddTextureRecord(texture);
        if (record == nullptr)
            return;
        // The record is removed again, so that the ID does not lead to a record without a texture.
        if (made == nullptr)
        {
            RemoveTextureRecord(texture);
            return;
        }
        record->SetTexture(std::move(made));
    }
    if (data == nullptr || (dimension != 2 && dimension != 3 && dimension != 4))
        return;
    mtl::Texture& target = *record->Texture();
    const bool pvrtc = IsPVRTC(uploadFormat);
    const bool convert = uploadFormat != format;
    const int faces = dimension == 4 ? 6 : 1;
    std::unique_ptr<Image> converted;
    for (int face = 0; face < faces; ++face)
    {
        // Each face starts from its own offset instead of where the last one ended, because levels
        // dropped by MetalUploadLevelCount are still present in the data.
        const std::uint8_t* source = data + face * faceStride;
        // Sized for level 0 and reused for the smaller levels, which always fit into it.
        if (convert)
            converted = std::make_unique<Image>(width, height, uploadFormat);
        for (int level = 0; level < levels; ++level)
        {
            // Sizes halve per level but stop at 1: a 256 x 4 texture has 32 x 1 at level 3, since
            // 4 >> 3 is 0.
            const int w = std::max(1, width >> level);
            const int h = std::max(1, height >> level);
            const int d = std::max(1, depth >> level);
            // Metal expects 0 for the row and image sizes of PVRTC data, which is not laid out in
            // rows.
            const std::size_t rowBytes =
                pvrtc ? 0 : static_cast<std::size_t>(GetBytesFromWidthAndFormat(w, uploadFormat));
            const std::size_t imageBytes = pvrtc ? 0 : rowBytes * static_cast<std::size_t>(h);
            for (int z = 0; z < d; ++z)
            {
                const std::uint8_t* bytes = source;
                if (convert)
                {
                    const ImageReference from(
                        w, h, static_cast<int>(GetBytesFromWidthAndFormat(w, format)), format,
                        const_cast<std::uint8_t*>(source));
                    // The row size is that of the current level, not of the whole image, so it
                    // matches the rowBytes passed to replaceRegion.
                    const ImageReference to(w, h, static_cast<int>(rowBytes), uploadFormat,
                                            converted->GetImageData());
                    BlitImage(to, from, 0);
                    bytes = converted->GetImageData();
                }
                target.replaceRegion({0, 0, static_cast<std::uint32_t>(z),
                                      static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                                      1},
                                     static_cast<std::uint32_t>(level),
                                     static_cast<std::uint32_t>(face), bytes, rowBytes, imageBytes);
                // Steps by the size in the source format, not the upload format: an RGB24 pixel
                // takes 3 bytes in the data although 4 are uploaded.
                source += GetMipLevelSize(w, h, format);
            }
        }
    }
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const std::uint8_t* data,
                                            std::size_t, int mipLevel, int x, int y, int width,
                                            int height, int format, int)
{
    MetalTextureRecord* record = FindMetalTextureRecord(texture);
    // Negative values are turned away here because the casts below would make them huge unsigned
    // numbers.
    if (record == nullptr || record->Texture() == nullptr || data == nullptr || width <= 0 ||
        height <= 0 || x < 0 || y < 0 || mipLevel < 0)
        return;
    // The bytes go in without conversion, so the data must already have the layout of the
    // texture's pixel format. The format serves just to work out the row size.
    record->Texture()->replaceRegion(
        {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0,
         static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1},
        static_cast<std::uint32_t>(mipLevel), data,
        static_cast<std::size_t>(GetBytesFromWidthAndFormat(width, format)));
}

// Samplers and binding

const std::shared_ptr<mtl::SamplerState>&
GfxDeviceMetal::GetSamplerState(const MetalTextureRecord& record)
{
    // Eight bytes of the record, from the field zero on, form the key, so textures with equal
    // bytes there share one sampler. Which fields lie in that range decides what tells samplers
    // apart, so a change to the record's layout affects this cache.
    std::uint64_t key = 0;
    std::memcpy(&key, &record.zero, sizeof(key));
    std::shared_ptr<mtl::SamplerState>& slot = m_SamplerStates[key];
    if (slot != nullptr)
        return slot;
    auto descriptor = mtl::New<mtl::SamplerDescriptor>(mtl::ClassNamed("MTLSamplerDescriptor"));
    // Nearest 0, linear 1; mips: nearest 1, linear 2.
    descriptor->minFilter = descriptor->magFilter = record.filter == 0 ? 0u : 1u;
    // Filter 0 gives nearest everywhere, 1 linear within a level and nearest between levels, 2
    // linear in both.
    descriptor->mipFilter = record.filter == 2 ? 2u : 1u;
    // Metal accepts 1 to 16, so 0 leaves the descriptor's default and larger values are cut to 16.
    if (record.anisotropy != 0)
        descriptor->maxAnisotropy = std::min<std::uint32_t>(record.anisotropy, 16u);
    // Repeat 2, clamp to edge 0.
    descriptor->sAddressMode = descriptor->tAddressMode = descriptor->rAddressMode =
        record.wrap == 1 ? 0u : 2u;
    slot = m_Device->newSamplerStateWithDescriptor(*descriptor);
    // If creation failed the slot stays null, and the next request with this key tries again.
    if (slot != nullptr)
    {
        char label[48];
        std::snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i", record.filter, record.wrap);
        slot->setLabel(label);
    }
    return slot;
}

bool GfxDeviceMetal::BindTextureAndSampler(int stage, int unit, int samplerUnit, TextureID texture)
{
    const MetalTextureRecord* record = FindMetalTextureRecord(texture);
    if (record == nullptr)
        return false;
    const std::shared_ptr<mtl::SamplerState>& sampler = GetSamplerState(*record);
    // Without an encoder the call still reports success, so SetTextures remembers the texture and
    // RebindTextures can bind it once an encoder exists. False is kept for an ID without a record.
    if (m_Encoder == nullptr)
        return true;
    const auto textureIndex = static_cast<std::uint32_t>(unit);
    const auto samplerIndex = static_cast<std::uint32_t>(samplerUnit);
    if (stage == kShaderFragment)
    {
        m_Encoder->setFragmentTexture(record->Shared(), textureIndex);
        m_Encoder->setFragmentSamplerState(sampler, samplerIndex);
    }
    else if (stage == kShaderVertex)
    {
        m_Encoder->setVertexTexture(record->Shared(), textureIndex);
        m_Encoder->setVertexSamplerState(sampler, samplerIndex);
    }
    return true;
}

void GfxDeviceMetal::SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings)
{
    if (stage < 0 || stage >= kMetalStageCount || bindings == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureBinding& binding = bindings[i];
        if (binding.unit < 0 || binding.unit >= kMetalTextureUnits)
            continue;
        TextureID& cached = m_BoundTextures[stage][binding.unit];
        // Textures already in the unit are skipped. The cache changes only after a successful
        // bind, so an ID without a record is tried again on the next call. The binding's reserved
        // field carries the sampler unit.
        if (binding.texture != cached &&
            BindTextureAndSampler(stage, binding.unit, binding.reserved, binding.texture))
            cached = binding.texture;
    }
}

void GfxDeviceMetal::RebindTextures()
{
    // A new encoder starts with no textures bound, so the cached ones are sent again, past the
    // comparison in SetTextures that would skip them. Units holding -1 have nothing to bind.
    for (int stage = 0; stage < kMetalStageCount; ++stage)
        for (int unit = 0; unit < kMetalTextureUnits; ++unit)
            if (m_BoundTextures[stage][unit] != -1)
                BindTextureAndSampler(stage, unit, unit, m_BoundTextures[stage][unit]);
    m_TexturesDirty = false;
}
