// The "res:" handler: data assets of the application's asset catalog, read
// only. On Linux the catalog is a folder (its root is configurable); an asset
// named "res:Levels/One" is the file <root>/Levels/One. Asset names are
// catalog names, never paths: a name with a ".." component or a leading '/'
// names no asset.
//
// The shell registers one with RegisterFileSystemHandler at start-up and
// unregisters it at shutdown.
// Threads: the root is guarded; each open asset belongs to its entry's thread.
#pragma once

#include "Runtime/Base/Files/FileSystem/FileSystemHandler.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <string>

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    explicit AssetCatalogFileSystemHandler(const char* rootFolder);
    void SetRootFolder(const char* rootFolder);
    std::string GetRootFolder();

    // Read only (mode 0).
    bool Open(FileSystemEntry& entry, int mode, int word) override;
    bool ReadAt(FileSystemEntry& entry, std::uint64_t offset, std::uint64_t count,
                void* destination, std::uint64_t* outRead) override;
    bool Read(FileSystemEntry& entry, std::uint64_t count, void* destination,
              std::uint64_t* outRead) override;
    bool Close(FileSystemEntry& entry) override;
    // From the end the offset is added to the length, as in every handler.
    bool Seek(FileSystemEntry& entry, std::int64_t offset, int origin) override;
    std::uint64_t Position(FileSystemEntry& entry) override;
    std::uint64_t Size(FileSystemEntry& entry) override;

    bool CanHandle(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* Name() override { return "AssetCatalog"; }
    bool Exists(const char* path) override;

    // The file that holds the asset, or empty when the name names none.
    std::string AssetFilePath(const char* path);

private:
    Mutex m_Lock;
    std::string m_RootFolder;
};
