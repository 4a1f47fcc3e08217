// The persistent manager's files: the stream table, path remapping, lazy
// opening with the companion resource images, and the file maps filled from
// a file's external references. Everything here runs under the main mutex.
#include "Runtime/Core/PersistentManager/PersistentManager.h"

#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Strings/StringUtilities.h"
#include "Runtime/Core/PersistentManager/Internal/PersistentManagerInternal.h"
#include "Runtime/Core/SerializedFile/ResourceImageFiles.h"

namespace
{
constexpr const char* kBuiltinResourceFileNames[] = {"library/orvix default resources",
                                                     "library/orvix editor resources"};

// The comparison ignores case, so "Library/Orvix Default Resources" matches the first entry.
bool IsBuiltinResourceFileName(const char* name)
{
    for (const char* builtin : kBuiltinResourceFileNames)
    {
        if (CompareStringsIgnoreCase(name, builtin) == 0)
            return true;
    }
    return false;
}

typedef std::vector<std::pair<std::string, std::string>> PathRemapTable;

// Finds the first entry not less than the name in case-insensitive order: either the match or the
// place where the name belongs. SetPathRemap inserts at exactly this position, which keeps the
// table sorted for the next binary search.
PathRemapTable::iterator FindRemap(PathRemapTable& remaps, const char* from)
{
    return std::lower_bound(remaps.begin(), remaps.end(), from,
                            [](const std::pair<std::string, std::string>& entry, const char* name)
                            { return CompareStringsIgnoreCase(entry.first.c_str(), name) < 0; });
}

// FindRemap also returns a position for a name without a remap, so both the end and the entry's
// name are checked. With only "b" stored, a search for "a" stops at "b", which is no match.
bool IsRemapOf(PathRemapTable& remaps, PathRemapTable::iterator found, const char* from)
{
    return found != remaps.end() && CompareStringsIgnoreCase(found->first.c_str(), from) == 0;
}
} // namespace

// The three containers share the serialized file index, so they must grow together, one element
// for each new index.
void PersistentManager::AddStreamEntry()
{
    m_Streams.push_back(StreamEntry());
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
}

void PersistentManager::CloseAllFiles()
{
    AutoLock lock(m_Mutex);
    for (int index = 0; index < GetStreamCount(); ++index)
        CloseFile(m_Streams[index], index, true);
}

// The two file maps hold local file IDs of this opened file only; reopening fills them again from
// its externals. With freeDestroyedList false, the destroyed path IDs outlive the closing, and the
// reopened file still hides those objects.
void PersistentManager::CloseFile(StreamEntry& entry, int index, bool freeDestroyedList)
{
    if (freeDestroyedList)
        entry.destroyedPathIDs.reset();
    entry.file.reset();
    m_GlobalToLocal[index].clear();
    m_LocalToGlobal[index].clear();
}

void PersistentManager::SetPathRemap(const char* from, const char* to)
{
    AutoLock lock(m_Mutex);
    const PathRemapTable::iterator found = FindRemap(m_PathRemaps, from);
    const bool exists = IsRemapOf(m_PathRemaps, found, from);
    if (to == nullptr || to[0] == '\0')
    {
        if (exists)
            m_PathRemaps.erase(found);
        return;
    }
    // The first registration of a name wins.
    if (!exists)
        m_PathRemaps.insert(found, {from, to});
}

std::string PersistentManager::RemapPath(const char* name)
{
    AutoLock lock(m_Mutex);
    const PathRemapTable::iterator found = FindRemap(m_PathRemaps, name);
    if (IsRemapOf(m_PathRemaps, found, name))
        return found->second;
    return PathToAbsolutePath(name);
}

StreamEntry* PersistentManager::GetStreamEntry(int index)
{
    AutoLock lock(m_Mutex);
    if (index < 0 || index >= GetStreamCount())
        return nullptr;
    OpenFile(index);
    // Opening registers externals, which may grow the table: look it up again.
    return &m_Streams[index];
}

AssetFile* PersistentManager::OpenFile(int index)
{
    if (m_Streams[index].file != nullptr)
        return m_Streams[index].file.get();
    const std::string name = PathIndexToPathName(index);
    if (name.empty())
        return nullptr;
    const std::string path = RemapPath(name.c_str());
    // A missing file is not an error: its objects are absent, and openResult
    // keeps the last attempt's answer.
    if (!IsFileCreated(path.c_str()))
        return nullptr;
    AssetFileRef file(AssetFile::Create());
    if (file == nullptr)
        return nullptr;
    ResourceImageSet images;
    OpenCompanionResourceImages(path.c_str(), images);
    // The option follows from the path name, not from the remapped path, so a built-in file that
    // was remapped elsewhere still gets it.
    const std::uint32_t options =
        IsBuiltinResourceFileName(name.c_str()) ? std::uint32_t(kAssetFileBuiltinResources) : 0u;
    const int result =
        file->InitializeRead(path.c_str(), std::move(images), kPersistentFileCacheBlockSize,
                             options, 0, static_cast<std::uint32_t>(-1));
    return InstallOpenedFile(index, std::move(file), result);
}

AssetFile* PersistentManager::InstallOpenedFile(int index, AssetFileRef file, int openResult)
{
    // Stored before the early return, so that GetLoadErrorMessage can tell a file that is too new
    // from an invalid one. After a failure the entry keeps no file, and the next OpenFile tries
    // again.
    m_Streams[index].openResult = openResult;
    if (openResult != kAssetFileOpened)
        return nullptr;
    // Taken before the move, which leaves the reference empty.
    AssetFile* opened = file.get();
    m_Streams[index].file = std::move(file);
    RegisterExternals(*opened, index);
    return opened;
}

void PersistentManager::RegisterExternals(AssetFile& file, int index)
{
    const AssetFile::ExternalList& externals = file.GetExternals();
    for (std::size_t i = 0; i < externals.size(); ++i)
    {
        // Local file IDs follow the position in the externals list, counted from 1: the third
        // external is 3. A skipped external leaves a gap and does not shift the IDs after it,
        // which stored references rely on.
        const std::int32_t localFileID = static_cast<std::int32_t>(i + 1);
        const int fileIndex = InsertPathName(externals[i].path.c_str(), true);
        if (fileIndex == -1)
            continue;
        // InsertPathName may have grown the maps: index them afresh.
        InsertIntoFileMap(m_GlobalToLocal[index], fileIndex, localFileID);
        InsertIntoFileMap(m_LocalToGlobal[index], localFileID, fileIndex);
    }
    // Local file ID 0 is the file itself, so references between its own objects resolve to its own
    // index.
    InsertIntoFileMap(m_GlobalToLocal[index], index, 0);
    InsertIntoFileMap(m_LocalToGlobal[index], 0, index);
}

AssetFile* PersistentManager::GetOpenFileWithObject(std::int32_t fileIndex, std::int64_t pathID)
{
    if (fileIndex < 0 || fileIndex >= GetStreamCount())
        return nullptr;
    AssetFile* file = OpenFile(fileIndex);
    // The destroyed list is looked up by index only after OpenFile, because opening can grow the
    // stream table and move its entries.
    if (file == nullptr || !file->HasObject(pathID) || m_Streams[fileIndex].IsDestroyed(pathID))
        return nullptr;
    return file;
}
