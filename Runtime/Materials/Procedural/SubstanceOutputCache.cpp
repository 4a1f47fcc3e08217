/*
 * Stores generated texture outputs on disk and reads them back, so that a material seen before
 * need not be computed again. A read checks each output's file against the entry folder's name
 * list and the expected mip chain, hands the accepted buffers to the substance system and records
 * their UIDs in found. The write comes after generation and takes the same found set, which keeps
 * it from storing again what was just read. Both directions finish by rewriting the entry's name
 * list, or by deleting the folder when no name is left. The snapshot's flags decide whether either
 * direction runs.
 */
#include "Runtime/Materials/Procedural/SubstanceOutputCache.h"

#include "Runtime/Base/Files/Accessor/File.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/Services/DownloadCache/CacheInfoFiles.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Runtime/Textures/Procedural/SubstanceSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
bool UsesOutputCache(const ProceduralMaterialData& snapshot)
{
    return snapshot.m_LoadingBehavior == 4 || snapshot.m_LoadingBehavior == 5;
}

// Bytes of the output's mip chain at the stored size; 0 when the size,
// format or mip count cannot be the output's.
std::uint64_t ExpectedOutputBytes(int width, int height, int textureFormat, int mipCount)
{
    // Checked before any size arithmetic, because the width, height and mip count may come
    // straight from a file's header.
    if (width <= 0 || height <= 0 || !IsValidTextureFormat(textureFormat))
        return 0;
    const int fullChain = CalculateMipMapCount(width, height, 1);
    // A mip count of 0 stands for the full chain down to 1x1. For a 4x4 texture that is 3 levels,
    // so a stored count of 4 is refused.
    const int levels = mipCount == 0 ? fullChain : mipCount;
    if (levels < 1 || levels > fullChain)
        return 0;
    // The offset just past the last level is the size of the whole chain: a 4x4 texture with 4
    // bytes per pixel and 3 levels gives 64 + 16 + 4 = 84.
    return GetMipLevelOffset(width, height, textureFormat, levels);
}

void RemoveName(std::vector<std::string>& names, const std::string& name)
{
    // Strikes every copy of the name, so a list holding it twice is cleared as well.
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

void DeleteCacheFile(const std::string& path)
{
    if (FileSystem* files = GetFileSystem())
        files->DeleteFileOrDirectory(path.c_str());
}

// One output's file into data (buffer from the system's allocator); false
// for a file of the wrong length or size, or a short read.
bool ReadCacheFile(const std::string& path, const SubstanceOutputInfo& output, GeneratedTextureData& data)
{
    if (!IsFileCreated(path.c_str()))
        return false;
    const std::uint64_t length = GetFileLength(path.c_str());
    File file;
    if (!file.Open(path.c_str(), kFileModeRead, kFileOpenNoRetry))
        return false;
    std::uint8_t header[kOutputCacheHeaderSize];
    // A file shorter than the header stops here, so the fields below are not taken from
    // uninitialised bytes.
    if (file.Read(header, sizeof(header)) != sizeof(header))
        return false;
    std::uint16_t width = 0, height = 0;
    std::uint32_t size = 0;
    std::memcpy(&width, header, 2);
    std::memcpy(&height, header + 2, 2);
    std::memcpy(&size, header + 8, 4);
    // The sum is made in 64 bits: a size near the 32-bit limit would otherwise wrap and could
    // match a short file. With S = 84 the file has to be 96 bytes long.
    if (length != std::uint64_t(size) + kOutputCacheHeaderSize)
        return false;
    // The pixels go to the device as the output's chain: the size must be
    // exactly that chain's.
    if (size == 0 || ExpectedOutputBytes(width, height, output.textureFormat, header[6]) != size)
        return false;
    // Allocated only after the size has been proved, so a damaged header cannot ask for an
    // arbitrary amount of memory.
    void* buffer = SubstanceSystem::OnMalloc(size, 16);
    if (buffer == nullptr)
        return false;
    if (file.Read(buffer, size) != size)
    {
        MemoryFree(buffer, kMemSubstance);
        return false;
    }
    // From here the buffer belongs to whoever holds data. It is filled in only on success, so a
    // failed read leaves the caller nothing to free.
    data.buffer = buffer;
    data.width = width;
    data.height = height;
    data.pixelFormat = header[4];
    data.channelOrder = header[5];
    data.mipCount = header[6];
    return true;
}

bool WriteCacheFile(const std::string& path, const GeneratedTextureData& data, std::uint32_t size)
{
    // Zeroed first, so the reserved byte at offset 7 has a fixed value on disk.
    std::uint8_t header[kOutputCacheHeaderSize] = {};
    std::memcpy(header, &data.width, 2);
    std::memcpy(header + 2, &data.height, 2);
    header[4] = data.pixelFormat;
    header[5] = data.channelOrder;
    header[6] = data.mipCount;
    std::memcpy(header + 8, &size, 4);
    File file;
    if (!file.Open(path.c_str(), kFileModeWrite, kFileOpenNoRetry))
        return false;
    const bool written = file.Write(header, sizeof(header)) && file.Write(data.buffer, size);
    // Close comes first in the expression so that it runs even after a failed write, and its own
    // failure also counts as a failed file.
    return file.Close() && written;
}

DownloadCache* CurrentDownloadCache()
{
    return GetCachingManager().GetCache();
}
} // namespace

std::string GetOutputCacheFileName(const SubstanceOutputInfo& output)
{
    // Ten digits at most, ".cache" and the terminator make 17 characters, so the name is not cut
    // short.
    char name[32];
    std::snprintf(name, sizeof(name), "%u.cache", output.GetPackageUID());
    return name;
}

std::string GetOutputCacheFolderName(const Hash128& hash)
{
    std::string name;
    for (std::uint8_t byte : hash.bytes)
        name += std::to_string(int(byte));
    return name;
}

std::string GetOutputCacheFolder(const Hash128& hash)
{
    DownloadCache* cache = CurrentDownloadCache();
    if (cache == nullptr)
        return std::string();
    return cache->GetFolderPath(GetOutputCacheFolderName(hash), true);
}

bool ReadOutputsFromCache(ProceduralMaterialData& snapshot, SubstanceSet<std::uint32_t>& found)
{
    // Changed inputs keep a snapshot out of the cache in both directions; WriteOutputsToCache
    // tests the same flag.
    if (!UsesOutputCache(snapshot) || (snapshot.m_Flags & kSubstanceInputChanged) != 0)
        return false;
    const std::string folder = GetOutputCacheFolder(snapshot.m_Hash);
    std::vector<std::string> names;
    std::int64_t lastUsed = 0;
    if (folder.empty() || !ReadEntryInfo(folder, &lastUsed, &names) || names.empty())
        return false;

    bool complete = true;
    GeneratedTextureMap cached;
    for (const SubstanceOutputInfo& output : snapshot.m_OutputInfos)
    {
        // An output without a texture has nowhere to put pixels, so it does not count against
        // completeness.
        if (output.textureInstanceID == kInstanceIDNone)
            continue;
        const std::string name = GetOutputCacheFileName(output);
        const std::string path = JoinPath(folder, name);
        GeneratedTextureData data;
        if (ReadCacheFile(path, output, data))
        {
            cached[output.textureInstanceID] = data;
            found.insert(output.GetPackageUID());
            continue;
        }
        // The bad file goes together with its name, so the rewritten list does not mention it. Its
        // UID stays out of found, which lets WriteOutputsToCache store the output again once it is
        // computed.
        DeleteCacheFile(path);
        RemoveName(names, name);
        complete = false;
    }
    // The system takes over the buffers that were read. Without one nobody else holds them, so
    // they are freed here.
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->AdoptCachedOutputs(cached);
    else
        for (auto& entry : cached)
            MemoryFree(entry.second.buffer, kMemSubstance);

    // Reached when each listed file was rejected: a list with only "7.cache" is empty once that
    // file fails, and the folder goes too.
    if (names.empty())
    {
        DeleteCacheFile(folder);
        return false;
    }
    // One time value serves both the entry's own record and the cache's bookkeeping, so the two
    // agree on the last use.
    const std::int64_t now = GetWallClockSeconds();
    WriteEntryInfo(folder, names, now);
    if (DownloadCache* cache = CurrentDownloadCache())
        cache->TouchEntry(folder, now);
    // With three textured outputs of which two were read, this is false while found holds two
    // UIDs: the caller still has one output to compute.
    return complete;
}

void WriteOutputsToCache(ProceduralMaterialData& snapshot, const GeneratedTextureMap& results,
                         const SubstanceSet<std::uint32_t>& found)
{
    // kSubstanceOutputsCached is set at the end of a successful write, so later calls for the same
    // snapshot stop here.
    if (!UsesOutputCache(snapshot) || (snapshot.m_Flags & (kSubstanceOutputsCached | kSubstanceInputChanged)) != 0)
        return;
    const std::string folder = GetOutputCacheFolder(snapshot.m_Hash);
    DownloadCache* cache = CurrentDownloadCache();
    if (folder.empty() || cache == nullptr)
        return;
    std::vector<std::string> names;
    std::int64_t lastUsed = 0;
    // An entry without a readable list starts from an empty one, whatever the failed read may have
    // left in names.
    if (!ReadEntryInfo(folder, &lastUsed, &names))
        names.clear();

    for (const auto& [textureID, data] : results)
    {
        // Results are keyed by texture, files by package UID; the output record links the two. A
        // texture that matches no output of this snapshot is passed over.
        auto output = std::find_if(snapshot.m_OutputInfos.begin(), snapshot.m_OutputInfos.end(),
                                   [&](const SubstanceOutputInfo& info) { return info.textureInstanceID == textureID; });
        if (output == snapshot.m_OutputInfos.end() || found.count(output->GetPackageUID()) != 0)
            continue;
        const std::string name = GetOutputCacheFileName(*output);
        const std::string path = JoinPath(folder, name);
        if (IsFileCreated(path.c_str()) && (output->uploadState == 3 || output->uploadState == 4))
            continue;
        const std::uint64_t size = ExpectedOutputBytes(data.width, data.height, output->textureFormat, data.mipCount);
        // The header keeps the size in 32 bits, hence the upper limit. MakeRoom stands last so
        // that room is asked for only when there is something valid to write.
        if (size == 0 || size > 0xFFFFFFFFull || data.buffer == nullptr ||
            !cache->MakeRoom(size + kOutputCacheHeaderSize))
            continue;
        if (!WriteCacheFile(path, data, std::uint32_t(size)))
        {
            // A partly written file must not stay behind, and a name kept from an earlier write
            // would now point to nothing.
            DeleteCacheFile(path);
            RemoveName(names, name);
            continue;
        }
        SetFileFlags(path.c_str(), kFileFlagNoBackup, kFileFlagNoBackup);
        // Rewriting a file that the entry already listed must not list it twice.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    if (names.empty())
    {
        DeleteCacheFile(folder);
        return;
    }
    WriteEntryInfo(folder, names, GetWallClockSeconds());
    snapshot.m_Flags |= kSubstanceOutputsCached;
}
