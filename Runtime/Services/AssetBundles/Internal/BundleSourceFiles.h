// The files of an open bundle as its source lists them: a web stream whose
// files are in memory, else a download-cache entry, else an in-memory archive.
// Shared by the registry (archive mappings, scene paths) and unloading.
#pragma once

#include <string>
#include <vector>

class AssetBundle;

enum class BundleSourceKind
{
    kNone,
    kWebStream,
    kCachedEntry,
    kMemoryArchive,
};

struct BundleSourceFile
{
    std::string name;
    // Where the bytes are (the stream's file or the entry folder's file);
    // empty for an in-memory archive, which serves its files itself.
    std::string target;
};

// The first source that applies, with its files in list order.
BundleSourceKind ListBundleSourceFiles(const AssetBundle& bundle,
                                       std::vector<BundleSourceFile>& files);
