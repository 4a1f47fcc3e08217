/*
 * Splits a decoded web stream body into the files its directory lists. WriteBody gathers bytes
 * until ParseDirectory accepts the directory, then has the subclass prepare a storage folder and
 * writes everything gathered so far; later pieces go straight to WritePass. Finish must come after
 * the last piece: it checks the CRC and lets the subclass commit, which for the cache means moving
 * the temporary folder into place. The first failure is kept in m_Error and stops further writing.
 * Storage that was not handed over is deleted with the stream.
 */
#include "Runtime/Services/DownloadCache/FileStream.h"

#include "Runtime/Base/Files/Accessor/File.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Base/Strings/StringUtilities.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/DownloadCache/CacheInfoFiles.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Runtime/Services/WWW/WebStreamFormat.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace
{
constexpr char kStreamLockFileName[] = "__lock";
constexpr char kDirectoryError[] = "Invalid Orvix Web File (Can't read Directory).";
// Storage folder flags: no backup (bits 0 and 1 of the folder's flags).
constexpr std::uint32_t kStorageFolderFlags = 3;

// Memory folder choice is check-then-create; two decompression threads must
// not pick the same name.
Mutex& MemoryFolderChoiceMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

// The creation comes last, so a name already used by a file or a folder is refused and a free one
// is claimed in the same call.
bool TryMemoryFolder(const std::string& folder)
{
    return !IsFileCreated(folder.c_str()) && !IsDirectoryCreated(folder.c_str()) &&
           CreateDirectoryRecursive(folder);
}
} // namespace

std::string UrlWithoutCredentials(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const std::size_t authority = scheme + 3;
    std::size_t authorityEnd = url.find_first_of("/?#", authority);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    // Searching back from the end of the host part finds its last "@", so a password that itself
    // contains "@" is cut off whole. An "@" in the path or query lies behind the start point and
    // is left alone.
    const std::size_t at = url.rfind('@', authorityEnd - 1);
    if (at == std::string::npos || at < authority || authorityEnd == authority)
        return url;
    return url.substr(0, authority) + url.substr(at + 1);
}

Hash128 Hash128FromWords(std::uint64_t low, std::uint64_t high)
{
    // The low word fills bytes 0 to 7 and the high word bytes 8 to 15, each in the machine's own
    // byte order.
    Hash128 hash;
    std::memcpy(hash.bytes, &low, sizeof(low));
    std::memcpy(hash.bytes + sizeof(low), &high, sizeof(high));
    return hash;
}

FileStream::FileStream() : m_FilesMutex(std::make_unique<Mutex>()) {}

FileStream::~FileStream()
{
    RemoveStorage();
}

void FileStream::RemoveStorage()
{
    // A stream released after the engine's shut-down finds no file system:
    // its in-memory files went with it.
    FileSystem* fileSystem = GetFileSystem();
    if (m_StorageFolder.empty() || fileSystem == nullptr ||
        !IsDirectoryCreated(m_StorageFolder.c_str()))
        return;
    // Open files are closed before they are deleted, and the folder goes last. A half-written file
    // has no path in its entry yet, so it is left to the deletion of the folder.
    CloseCurrentFile();
    if (m_LockFile)
        m_LockFile->Close();
    fileSystem->DeleteFileOrDirectory(JoinPath(m_StorageFolder, kStreamLockFileName).c_str());
    for (const FileEntry& entry : m_Files)
    {
        if (!entry.path.empty())
            fileSystem->DeleteFileOrDirectory(entry.path.c_str());
    }
    fileSystem->DeleteFileOrDirectory(m_StorageFolder.c_str());
    // An empty name makes a second call return at once.
    m_StorageFolder.clear();
}

void FileStream::Cancel()
{
    // Sets the flag only; the files stay until the stream is destroyed.
    m_Cancelled = true;
}

std::vector<FileEntry> FileStream::GetFiles() const
{
    // The writing thread fills in paths meanwhile, so callers get a copy made under the lock. An
    // entry with an empty path is not complete yet.
    AutoLock lock(*m_FilesMutex);
    return m_Files;
}

bool FileStream::CreateStorageFile(const std::string&, std::uint64_t)
{
    return true;
}

bool FileStream::ParseDirectory()
{
    std::vector<WebStreamDirectoryEntry> entries;
    // Parsing reports a directory that is still too short as an error too. That error is cleared
    // below, but one that was there before the call must survive.
    const bool errorBefore = HasError();
    const std::uint8_t* begin = m_DirectoryBuffer.data();
    if (!WebStreamDirectory::Parse(begin, begin + m_DirectoryBuffer.size(), entries, m_Error))
    {
        // More bytes may complete it, unless the whole body is here already.
        if (!errorBefore && m_DirectoryBuffer.size() < GetTotalSize())
            m_Error.clear();
        return false;
    }
    // Names and ranges come from the download: each must stay inside the
    // storage folder and inside the body, and no two may share bytes, before
    // any file exists.
    // Names are compared as the memory file system keys them (ASCII case
    // folded): two entries may not write one file.
    std::vector<std::size_t> order(entries.size());
    std::set<std::string> foldedNames;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        order[i] = i;
        std::string folded = entries[i].name;
        for (char& c : folded)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!IsSafeEntryName(entries[i].name) || entries[i].end > GetTotalSize() ||
            !foldedNames.insert(std::move(folded)).second)
        {
            m_Error = kDirectoryError;
            return false;
        }
    }
    // Sorting by start lets the overlap check go through the ranges once. The stable sort keeps
    // directory order among entries with the same start.
    std::stable_sort(order.begin(), order.end(), [&entries](std::size_t a, std::size_t b) {
        return entries[a].offset < entries[b].offset;
    });
    std::uint64_t previousEnd = 0;
    for (std::size_t index : order)
    {
        const WebStreamDirectoryEntry& entry = entries[index];
        // Ranges 100 to 200 and 150 to 250 fail because 150 is below 200; 100 to 200 and 200 to
        // 250 pass, as the end is exclusive. Empty entries share no bytes and may lie anywhere.
        if (entry.end > entry.offset && entry.offset < previousEnd)
        {
            m_Error = kDirectoryError;
            return false;
        }
        // The maximum matters when an empty entry lies inside a file: after 100 to 200 and an
        // empty one at 150, the limit must stay 200, or a file at 160 would pass.
        previousEnd = std::max(previousEnd, entry.end);
    }
    {
        AutoLock lock(*m_FilesMutex);
        m_Files.clear();
    }
    for (WebStreamDirectoryEntry& entry : entries)
        AddFile(std::move(entry.name), entry.offset, entry.end);
    // The write order holds indexes into m_Files, so both must have the same length.
    if (m_Files.size() != order.size())
    {
        m_Error = kDirectoryError;
        return false;
    }
    m_WriteOrder = std::move(order);
    return true;
}

void FileStream::AddFile(std::string name, std::uint64_t begin, std::uint64_t end)
{
    AutoLock lock(*m_FilesMutex);
    // The path stays empty until the file is complete; WritePass and GetFiles callers tell
    // finished files by it.
    m_Files.push_back({std::move(name), std::string(), begin, end});
}

void FileStream::WriteBody(const std::uint8_t* bytes, std::size_t length, std::uint64_t position)
{
    if (!m_DirectoryParsed)
    {
        // The directory may span several pieces, so each attempt parses again from the first byte
        // of the body.
        m_DirectoryBuffer.insert(m_DirectoryBuffer.end(), bytes, bytes + length);
        if (!ParseDirectory())
            return;
        // Set before the storage is prepared, so the directory is not parsed twice. If the
        // preparation fails, the error it sets keeps WritePass from writing.
        m_DirectoryParsed = true;
        if (!PrepareStorage())
            return;
        SetFileFlags(m_StorageFolder.c_str(), kStorageFolderFlags, kStorageFolderFlags);
        m_LockFile = std::make_unique<File>();
        m_LockFile->Open(JoinPath(m_StorageFolder, kStreamLockFileName).c_str(), kFileModeWrite,
                         kFileOpenNoRetry);
        // An expected CRC of 0 means that no check is wanted.
        if (m_ExpectedCrc != 0)
            m_RunningCrc = CRC32Begin();
        // Everything seen so far, from body offset 0: file bytes that arrived
        // with the directory are written too.
        std::vector<std::uint8_t> buffered;
        buffered.swap(m_DirectoryBuffer);
        WritePass(buffered.data(), buffered.size(), 0);
        return;
    }
    WritePass(bytes, length, position);
}

bool FileStream::OpenEntryFile(FileEntry& entry)
{
    const std::string path = JoinPath(m_StorageFolder, entry.name);
    // Entry names may contain folders, which must exist before the file can be opened.
    CreateDirectoryRecursive(DeleteLastPathNameComponent(path));
    if (!CreateStorageFile(path, entry.end - entry.begin))
    {
        m_Error = "Couldn't create cache file in memory!";
        return false;
    }
    m_CurrentFile = std::make_unique<File>();
    if (!m_CurrentFile->Open(path.c_str(), kFileModeWrite, kFileOpenNoRetry))
    {
        m_CurrentFile.reset();
        m_Error = "Couldn't open the cache file!";
        return false;
    }
    // WritePass compares this name to go on with a file that began in an earlier piece.
    m_CurrentFileName = entry.name;
    return true;
}

void FileStream::CloseCurrentFile()
{
    if (m_CurrentFile)
        m_CurrentFile->Close();
    m_CurrentFile.reset();
    m_CurrentFileName.clear();
}

void FileStream::WritePass(const std::uint8_t* bytes, std::size_t length, std::uint64_t position)
{
    // Also keeps the subtraction below from wrapping; the length is then cut so that nothing past
    // the end of the body is written.
    if (GetTotalSize() <= position)
        return;
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, GetTotalSize() - position));
    const std::uint64_t pieceEnd = position + length;
    // Entries whose part of this piece is written: a later pass never writes
    // the same bytes twice (or adds them to the CRC twice).
    std::vector<bool> writtenFromPiece(m_Files.size(), false);
    // One file is open at a time. An entry met while another file is open is put off to a further
    // round, and a round that writes nothing ends the loop, so it cannot run forever.
    bool skippedForOpenFile = true;
    bool progressed = true;
    while (skippedForOpenFile && progressed && !HasError())
    {
        skippedForOpenFile = false;
        progressed = false;
        for (std::size_t index : m_WriteOrder)
        {
            FileEntry& entry = m_Files[index];
            // Passes over entries that are complete, already served from this piece, or wholly
            // before or after it.
            if (!entry.path.empty() || writtenFromPiece[index] || entry.end <= position ||
                entry.begin >= pieceEnd)
                continue;
            if (m_CurrentFileName != entry.name)
            {
                if (m_CurrentFile)
                {
                    skippedForOpenFile = true;
                    continue;
                }
                if (!OpenEntryFile(entry))
                    return;
            }
            // With a piece of 500 bytes at 1000, a file at 800 to 1200 gets 200 bytes at file
            // offset 200 from the start of the piece. A file at 1200 to 2000 gets 300 bytes at
            // file offset 0, taken from 200 bytes into the piece, and stays open for the next one.
            const std::uint64_t fileSize = entry.end - entry.begin;
            const std::uint64_t fileOffset = position > entry.begin ? position - entry.begin : 0;
            const std::uint64_t sourceOffset = entry.begin > position ? entry.begin - position : 0;
            const std::uint64_t count = std::min(fileSize - fileOffset, length - sourceOffset);
            if (!m_CurrentFile->WriteAt(fileOffset, bytes + sourceOffset, count))
            {
                m_Error = "Couldn't write to the cache file!";
                return;
            }
            writtenFromPiece[index] = true;
            progressed = true;
            m_WrittenBytes += count;
            // The CRC covers the contents of the files, not the directory, in the order they are
            // written. Any change to that order would change the result.
            if (m_ExpectedCrc != 0)
                m_RunningCrc = CRC32Update(m_RunningCrc, bytes + sourceOffset, count);
            if (fileOffset + count == fileSize)
            {
                // Closed before the path is set, so whoever sees a path through GetFiles finds a
                // finished file.
                CloseCurrentFile();
                AutoLock lock(*m_FilesMutex);
                entry.path = JoinPath(m_StorageFolder, entry.name);
            }
        }
    }
}

void FileStream::Finish()
{
    if (m_Cancelled || HasError())
        return;
    // The body ended before its directory (a size of 0 gets here): there is
    // no storage folder, so nothing may be committed.
    if (!m_DirectoryParsed)
    {
        m_Error = kDirectoryError;
        return;
    }
    // Checked before the commit, so a body with a wrong CRC never replaces a cache entry.
    if (m_ExpectedCrc != 0)
    {
        const std::uint32_t calculated = CRC32Finish(m_RunningCrc);
        if (calculated != m_ExpectedCrc)
        {
            m_Error = FormatString("CRC Mismatch. Provided %x, calculated %x from downloaded data. "
                                   "Will not load AssetBundle",
                                   m_ExpectedCrc, calculated);
            return;
        }
    }
    if (CommitFiles())
        OnFinished();
}

bool FileStream::PrepareMemoryStorage()
{
    GetFileSystem()->MountMemoryFileSystem();
    AutoLock lock(MemoryFolderChoiceMutex());
    if (!m_Files.empty())
    {
        // Only the first file's name is tried, without its folders: "x/CAB-1" gives "mem:/CAB-1".
        // If that folder is taken, the numbered names below are used.
        const std::string component = GetLastPathNameComponent(m_Files.front().name);
        for (const char* marker : {"CAB-", "BuildPlayer-", "CustomAssetBundle-"})
        {
            if (component.find(marker) == std::string::npos)
                continue;
            const std::string folder = "mem:/" + component;
            if (TryMemoryFolder(folder))
            {
                m_StorageFolder = folder;
                return true;
            }
            break;
        }
    }
    // The first free number wins; with all 9999 taken the stream fails.
    for (int number = 1; number <= 9999; ++number)
    {
        const std::string folder = JoinPath("mem:/", "OrvixWebStream-" + IntToString(number));
        if (TryMemoryFolder(folder))
        {
            m_StorageFolder = folder;
            return true;
        }
    }
    m_Error = "Couldn't create cache directory!";
    return false;
}

bool FileStream::PrepareCacheStorage(const CacheDestination& destination)
{
    // An existing entry is removed before the new files are written, so a download that fails
    // later leaves no entry for this URL and hash.
    const std::string entryFolder = GetEntryFolder(destination.url, destination.hash);
    if (!entryFolder.empty() && IsDirectoryCreated(entryFolder.c_str()) &&
        !GetFileSystem()->DeleteFileOrDirectory(entryFolder.c_str()))
    {
        m_Error = "Couldn't remove existing cached file.";
        return false;
    }
    const std::string folder = entryFolder.empty() ? std::string() : NewTempFolder();
    // Stored before the checks that can fail, so that the destructor removes the temporary folder
    // in those cases too.
    m_StorageFolder = folder;
    DownloadCache* cache = GetCachingManager().GetCache();
    // MakeRoom is asked only when the decoded size does not fit already. It may evict entries and
    // still fail.
    if (cache != nullptr && cache->GetFreeBytes() < GetTotalSize() &&
        !cache->MakeRoom(GetTotalSize()))
    {
        m_Error = "Not enough space in cache to write file.";
        return false;
    }
    if (folder.empty() || !CreateDirectoryRecursive(folder))
    {
        m_Error = "Couldn't create cache directory!";
        return false;
    }
    return true;
}

bool FileStream::CommitToCache(const CacheDestination& destination)
{
    // An empty folder would name the working folder.
    if (m_StorageFolder.empty())
    {
        m_Error = "Couldn't write cache header file.";
        return false;
    }
    std::vector<std::string> names;
    names.reserve(m_Files.size());
    for (const FileEntry& entry : m_Files)
        names.push_back(entry.name);
    // Written into the temporary folder, so the info file arrives at the final place together with
    // the files it names.
    const std::size_t infoBytes = WriteEntryInfoNow(m_StorageFolder, names);
    if (infoBytes == 0)
    {
        m_Error = "Couldn't write cache header file.";
        return false;
    }
    m_WrittenBytes += infoBytes;
    // The lock file has to be closed and deleted before the move, or it would become part of the
    // cache entry.
    if (m_LockFile)
        m_LockFile->Close();
    m_LockFile.reset();
    GetFileSystem()->DeleteFileOrDirectory(JoinPath(m_StorageFolder, kStreamLockFileName).c_str());

    const std::string entryFolder = GetEntryFolder(destination.url, destination.hash);
    // Only the parent is created here; the entry folder itself comes into being through the move.
    if (entryFolder.empty() || !CreateDirectoryRecursive(DeleteLastPathNameComponent(entryFolder)) ||
        !MoveEntryIntoPlace(m_StorageFolder, entryFolder))
    {
        m_Error = "Couldn't move cache data into place.";
        return false;
    }
    // The files now belong to the cache. With no storage folder set, RemoveStorage leaves them
    // alone.
    m_StorageFolder.clear();
    {
        AutoLock lock(*m_FilesMutex);
        for (FileEntry& entry : m_Files)
        {
            // The old paths lead into the temporary folder, which has moved, so they are replaced
            // under the lock that GetFiles takes.
            entry.path = JoinPath(entryFolder, entry.name);
            SetPathNoBackupFlag(entry.path.c_str(), 1);
        }
    }
    SetPathNoBackupFlag(JoinPath(entryFolder, "__info").c_str(), 1);
    // User name and password are cut from the URL so that they do not reach the console.
    ConsolePrint("%s cached to %s\n", UrlWithoutCredentials(destination.url).c_str(),
                 entryFolder.c_str());
    // Comes after the move because indexing reads the last-use time from the info file in the
    // entry folder. The size passed is the file bytes plus the info file.
    if (DownloadCache* cache = GetCachingManager().GetCache())
        cache->AddEntryToIndex(entryFolder, m_WrittenBytes);
    return true;
}
