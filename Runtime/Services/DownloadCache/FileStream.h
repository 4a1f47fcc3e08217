// Download file streams: take the body of one web stream in pieces, in order,
// on the web stream's decompression thread, and turn it into the contained
// files, in the in-memory file system ("mem:/") or in a new download cache
// entry. This is the shared part: the directory, file writing at offsets
// with one open file, the CRC, finish, storage folders and clean-up. The
// compressed and stored readers are in CompressedFileStream.h and
// UncompressedFileStream.h.
//
// Threads: one writer thread; the file list is guarded for readers elsewhere.
#pragma once

#include "Runtime/Base/Strings/Hash128.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class File;
class Mutex;

enum FileStreamKind : int
{
    kFileStreamCompressedMemory = 0,
    kFileStreamCompressedDiskCache = 1,
    kFileStreamStoredMemory = 2,
    kFileStreamStoredDiskCache = 3,
};

struct FileEntry
{
    // Normalised, and checked to stay inside the storage folder.
    std::string name;
    // Empty until the file is complete, then the written file's full path.
    std::string path;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// The WWW's two hash words as a Hash128: the low word is the first half.
Hash128 Hash128FromWords(std::uint64_t low, std::uint64_t high);

// Where a disk-cache stream's entry goes.
struct CacheDestination
{
    std::string url;
    Hash128 hash;
};

class FileStream
{
public:
    FileStream();
    // Deletes a storage folder that was not committed, with its files.
    virtual ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // The next piece of the body; nothing after an error or a cancel.
    virtual void Process(const std::uint8_t* bytes, std::size_t length) = 0;
    // The body is complete: check the CRC, commit. Nothing after an error.
    virtual void Finish();
    virtual void Cancel();
    virtual int GetKind() const = 0;
    // Compressed: the uncompressed size; stored: the expected size.
    virtual std::uint64_t GetTotalSize() const = 0;
    virtual std::uint64_t GetProcessedSize() const = 0;
    // Appends a directory entry whose file is not written yet.
    virtual void AddFile(std::string name, std::uint64_t begin, std::uint64_t end);

    // 0: no check.
    void SetExpectedCrc(std::uint32_t crc) { m_ExpectedCrc = crc; }
    const std::string& GetError() const { return m_Error; }
    bool HasError() const { return !m_Error.empty(); }
    // A copy of the directory, in directory order.
    std::vector<FileEntry> GetFiles() const;
    const std::string& GetStorageFolder() const { return m_StorageFolder; }
    std::uint64_t GetWrittenBytes() const { return m_WrittenBytes; }

protected:
    // File writing: bytes at body offset `position`. Collects the directory
    // first (across pieces), then writes each overlapping entry's part.
    void WriteBody(const std::uint8_t* bytes, std::size_t length, std::uint64_t position);
    virtual bool PrepareStorage() = 0;
    virtual bool CommitFiles() = 0;
    // The stored in-memory stream sizes its files up front.
    virtual bool CreateStorageFile(const std::string& path, std::uint64_t size);
    // After a successful commit (the compressed streams free their decoder).
    virtual void OnFinished() {}

    // The two storage kinds the concrete classes choose between.
    bool PrepareMemoryStorage();
    bool PrepareCacheStorage(const CacheDestination& destination);
    bool CommitToCache(const CacheDestination& destination);

    void SetError(std::string text) { m_Error = std::move(text); }
    bool IsCancelled() const { return m_Cancelled; }

private:
    bool ParseDirectory();
    void WritePass(const std::uint8_t* bytes, std::size_t length, std::uint64_t position);
    bool OpenEntryFile(FileEntry& entry);
    void CloseCurrentFile();
    void RemoveStorage();

    std::vector<FileEntry> m_Files;
    // Entry indices by offset: a piece's entries are written in body order,
    // so the one open file is finished before the next one starts.
    std::vector<std::size_t> m_WriteOrder;
    std::unique_ptr<Mutex> m_FilesMutex;
    std::string m_Error;
    std::uint32_t m_ExpectedCrc = 0;
    std::uint32_t m_RunningCrc = 0;
    std::uint64_t m_WrittenBytes = 0;
    std::vector<std::uint8_t> m_DirectoryBuffer;
    bool m_DirectoryParsed = false;
    bool m_Cancelled = false;
    std::string m_StorageFolder;
    std::string m_CurrentFileName;
    std::unique_ptr<File> m_CurrentFile;
    std::unique_ptr<File> m_LockFile;
};

// The text of a URL for the log: "scheme://user:password@host/..." loses its
// user name and password.
std::string UrlWithoutCredentials(const std::string& url);
