/*
 * Lends out render textures by description and keeps returned ones for reuse until they have lain
 * idle too long. Acquire turns the request into concrete formats and sizes, then takes a matching
 * texture from the free list or makes a new one; Release moves it from the in-use set to the
 * newest end of that list, where AgeFreeTextures later destroys it. Textures are held by instance
 * ID, not by pointer, so one destroyed elsewhere is found missing instead of being touched. One
 * pool serves the process, between Create and Destroy.
 */
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include "Runtime/Base/Containers/MemoryPool.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Textures/RenderTexture/Internal/RenderTextureRules.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"

#include <cstdlib>
#include <new>

namespace
{
// Generated in memory: never saved, never shown.
constexpr int kHideFlagsGenerated = 61;
constexpr int kPoolBubbleBytes = 32 * 1024;
// Room for a set node of a 32-bit key.
constexpr int kSetNodeBlockBytes = 64;

TempRenderTexturePool* s_Pool = nullptr;

// The fixed-size pools shared by every temporary pool. Made on first use and
// kept for the process: a pool's entries may be freed after any shut-down step.
alignas(MemoryPool) unsigned char s_EntryPoolStorage[sizeof(MemoryPool)];
alignas(MemoryPool) unsigned char s_NodePoolStorage[sizeof(MemoryPool)];
MemoryPool* s_EntryPool = nullptr;
MemoryPool* s_NodePool = nullptr;

// The block size is fixed by the first call and later values are ignored, so every caller must
// pass the same size.
MemoryPool& EntryPool(int entryBytes)
{
    if (s_EntryPool == nullptr)
        s_EntryPool = ::new (static_cast<void*>(s_EntryPoolStorage))
            MemoryPool(false, "mempoolalloc", entryBytes, kPoolBubbleBytes, kMemPoolAlloc);
    return *s_EntryPool;
}

MemoryPool& NodePool()
{
    if (s_NodePool == nullptr)
        s_NodePool = ::new (static_cast<void*>(s_NodePoolStorage))
            MemoryPool(false, "mempoolalloc", kSetNodeBlockBytes, kPoolBubbleBytes, kMemPoolAlloc);
    return *s_NodePool;
}

// Demands the exact class ID before the cast; an ID whose object is gone, or is something else,
// gives null.
RenderTexture* FindTexture(InstanceID instanceID)
{
    Object* object = DereferencePPtr(instanceID);
    return object != nullptr && object->GetClassID() == RenderTexture::kClassID
               ? static_cast<RenderTexture*>(object)
               : nullptr;
}

// A negative request divides the camera's side: -2 on a side of 1920 gives 960. Zero, or a
// positive value, gives the camera's side itself.
int CameraRelativeSide(int requested, int cameraSide)
{
    return requested < 0 ? cameraSide / -requested : cameraSide;
}
} // namespace

template <class T> T* TempPoolNodeAllocator<T>::allocate(std::size_t count)
{
    const std::size_t bytes = count * sizeof(T);
    void* memory = bytes <= static_cast<std::size_t>(kSetNodeBlockBytes)
                       ? NodePool().Allocate(bytes)
                       : MemoryAllocate(bytes, kMemPoolAlloc, alignof(T), __FILE__, __LINE__);
    // The pools have reported the failure; a set cannot go on without its node.
    if (memory == nullptr)
        std::abort();
    return static_cast<T*>(memory);
}

template <class T> void TempPoolNodeAllocator<T>::deallocate(T* pointer, std::size_t count)
{
    // The size test must stay the same as in allocate, or a block would go back to an allocator it
    // did not come from.
    if (count * sizeof(T) <= static_cast<std::size_t>(kSetNodeBlockBytes))
        NodePool().Deallocate(pointer);
    else
        MemoryFree(pointer, kMemPoolAlloc);
}

TempRenderTexturePool* GetTempRenderTexturePool()
{
    return s_Pool;
}

void TempRenderTexturePool::Create()
{
    if (s_Pool != nullptr)
        return;
    void* memory = MemoryAllocate(sizeof(TempRenderTexturePool), kMemTexture,
                                  alignof(TempRenderTexturePool), __FILE__, __LINE__);
    if (memory != nullptr)
        s_Pool = ::new (memory) TempRenderTexturePool();
}

void TempRenderTexturePool::Destroy()
{
    if (s_Pool == nullptr)
        return;
    s_Pool->~TempRenderTexturePool();
    MemoryFree(s_Pool, kMemTexture);
    s_Pool = nullptr;
}

// Frees the list entries only; the textures live on unless ReleaseAll ran before.
TempRenderTexturePool::~TempRenderTexturePool()
{
    while (m_Oldest != nullptr)
        Unlink(m_Oldest);
}

// Frees the entry as well, so callers must read its links and ID first. Removing the sole entry
// sets both m_Oldest and m_Newest to null.
void TempRenderTexturePool::Unlink(FreeEntry* entry)
{
    if (entry->older != nullptr)
        entry->older->newer = entry->newer;
    else
        m_Oldest = entry->newer;
    if (entry->newer != nullptr)
        entry->newer->older = entry->older;
    else
        m_Newest = entry->older;
    EntryPool(sizeof(FreeEntry)).Deallocate(entry);
    --m_FreeCount;
}

// Every compared property must be equal; a larger free texture is no substitute, so 1024 x 1024
// does not serve a request for 1000 x 1000.
bool TempRenderTexturePool::Matches(const RenderTexture& texture, DepthBufferFormat depthFormat,
                                    RenderTextureFormat colorFormat, int dimension, bool sRGB,
                                    int antiAliasing, bool depthOption, int width,
                                    int height) const
{
    return texture.GetDepthFormat() == depthFormat && texture.GetColorFormat() == colorFormat &&
           texture.GetDimension() == dimension && texture.GetSRGB() == sRGB &&
           texture.GetAntiAliasing() == antiAliasing &&
           texture.GetDepthSurfaceFlag() == depthOption && texture.GetWidth() == width &&
           texture.GetHeight() == height;
}

namespace
{
const TempRenderTextureObserver* s_Observer = nullptr;

RenderTexture* Observed(RenderTexture* texture, bool sRGB)
{
    if (s_Observer != nullptr && texture != nullptr && s_Observer->acquired != nullptr)
        s_Observer->acquired(s_Observer->user, *texture, sRGB);
    return texture;
}
} // namespace

void SetTempRenderTextureObserver(const TempRenderTextureObserver* observer)
{
    s_Observer = observer;
}

RenderTexture* TempRenderTexturePool::Acquire(int width, int height,
                                              DepthBufferFormat depthFormat,
                                              RenderTextureFormat colorFormat,
                                              std::uint32_t flags,
                                              RenderTextureReadWrite readWrite, int antiAliasing)
{
    GfxDevice& device = GetGfxDevice();
    const RenderTextureFormat hdrFormat = device.GetDefaultHDRRTFormat();
    if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = hdrFormat;
    else if (colorFormat == kRTFormatDefault)
        colorFormat = device.GetDefaultRTFormat();
    // The HDR format is never sRGB, even when the caller asks for both by name.
    const bool sRGB = (readWrite == kRTReadWriteSRGB ||
                       (readWrite == kRTReadWriteDefault &&
                        ShaderServices::GetActiveColorSpace() == 1)) &&
                      colorFormat != hdrFormat;
    const bool cube = (flags & kTempRTCube) != 0;

    // One side below 1 makes both relative to the camera's viewport. A cube cannot be sized this
    // way, and without a camera the request fails with null.
    if (width < 1 || height < 1)
    {
        GfxRectInt viewport;
        if (cube || !GetCurrentCameraPixelViewport(viewport))
            return nullptr;
        width = CameraRelativeSide(width, viewport.width);
        height = CameraRelativeSide(height, viewport.height);
    }
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;
    if (cube && (width != height || !IsPowerOfTwo(width)))
        return nullptr;
    const int dimension = cube ? 4 : 2;
    const bool depthOption = (flags & kTempRTDepthSurfaceOption) != 0;

    // The search starts at the oldest, so among matching textures the one idle longest is reused
    // first. Entries whose texture is gone are passed over and stay until ageing or ReleaseAll
    // removes them.
    for (FreeEntry* entry = m_Oldest; entry != nullptr; entry = entry->newer)
    {
        const RenderTexture* texture = FindTexture(entry->instanceID);
        if (texture != nullptr && Matches(*texture, depthFormat, colorFormat, dimension, sRGB,
                                          antiAliasing, depthOption, width, height))
            return Observed(Reuse(entry, flags), sRGB);
    }
    return Observed(MakeNew(width, height, depthFormat, colorFormat, dimension, sRGB, antiAliasing, flags),
                    sRGB);
}

RenderTexture* TempRenderTexturePool::Reuse(FreeEntry* entry, std::uint32_t flags)
{
    RenderTexture* texture = FindTexture(entry->instanceID);
    m_InUse.insert(entry->instanceID);
    Unlink(entry);
    // The last user may have changed the sampling, so it goes back to known values; size and
    // formats already match.
    GLTextureSettings& settings = texture->GetSettings();
    settings.Reset();
    settings.m_WrapMode = kWrapClamp;
    settings.m_Aniso = 0;
    texture->ApplySettings();
    const bool fromScript = (flags & kTempRTFromScript) != 0;
    texture->SetCreatedFromScript(fromScript);
    // Scripts get the texture with its old contents discarded; other callers get it without that
    // step.
    if (fromScript)
        texture->DiscardContents(true, true);
    return texture;
}

RenderTexture* TempRenderTexturePool::MakeNew(int width, int height, DepthBufferFormat depthFormat,
                                              RenderTextureFormat colorFormat, int dimension,
                                              bool sRGB, int antiAliasing, std::uint32_t flags)
{
    ++m_CreatedCount;
    RenderTexture* texture = NewObjectOfClass<RenderTexture>(kMemBaseObject, kCreateObjectDefault);
    if (texture == nullptr)
        return nullptr;
    texture->AllocateInstanceID();
    texture->Reset();
    texture->SetHideFlags(kHideFlagsGenerated);
    texture->SetName(FormatString("TempBuffer %d %ix%i", m_CreatedCount, width, height).c_str());
    // The setters refuse once surfaces exist, so the whole description must be in place before
    // Create below.
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(dimension);
    texture->SetSRGB(sRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetDepthSurfaceFlag((flags & kTempRTDepthSurfaceOption) != 0);
    texture->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    // A failed creation has reported itself; the texture is handed out uncreated.
    if ((flags & kTempRTFromScript) == 0)
        texture->Create();
    // Entered even when creation failed, so that Release accepts the texture later.
    m_InUse.insert(texture->GetInstanceID());
    return texture;
}

void TempRenderTexturePool::Release(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const InstanceID instanceID = texture->GetInstanceID();
    auto found = m_InUse.find(instanceID);
    if (found == m_InUse.end())
    {
        ReportLogMessage("Attempting to release RenderTexture that were not gotten as a temp buffer",
                         0, __FILE__, __LINE__, kLogModeError, instanceID);
        return;
    }
    // Leaving the set at once makes a second Release of the same texture end in the error above;
    // it could otherwise be listed twice and lent to two users.
    m_InUse.erase(found);
    if (s_Observer != nullptr && s_Observer->released != nullptr)
        s_Observer->released(s_Observer->user, *texture);
    void* memory = EntryPool(sizeof(FreeEntry)).Allocate();
    if (memory == nullptr)
        return;
    // Appending at the newest end keeps the list in order of release, which the search in Acquire
    // depends on for its oldest-first choice.
    FreeEntry* entry = ::new (memory) FreeEntry{m_Newest, nullptr, m_CurrentFrame, instanceID};
    if (m_Newest != nullptr)
        m_Newest->newer = entry;
    else
        m_Oldest = entry;
    m_Newest = entry;
    ++m_FreeCount;
}

// The counter moves on with each call, so age counts calls: released at 10 with a maximum of 2, a
// texture survives 11 and 12 and goes at 13. A maximum of 0 empties the list, as an entry is then
// at least 1 old.
void TempRenderTexturePool::AgeFreeTextures(int maximumAge)
{
    ++m_CurrentFrame;
    for (FreeEntry* entry = m_Oldest; entry != nullptr;)
    {
        FreeEntry* next = entry->newer;
        const int age = m_CurrentFrame - entry->releaseFrame;
        if (age > maximumAge || age < 0)
        {
            DestroyObjectNow(FindObjectInInstanceIDMap(entry->instanceID));
            Unlink(entry);
        }
        entry = next;
    }
}

// Destroys textures still in use as well, so pointers from Acquire must not be used afterwards.
// Nothing run by the destruction may Acquire or Release, since a changed set would upset the loop
// over it.
void TempRenderTexturePool::ReleaseAll()
{
    for (InstanceID instanceID : m_InUse)
        DestroyObjectNow(FindObjectInInstanceIDMap(instanceID));
    m_InUse.clear();
    while (m_Oldest != nullptr)
    {
        DestroyObjectNow(FindObjectInInstanceIDMap(m_Oldest->instanceID));
        Unlink(m_Oldest);
    }
}
