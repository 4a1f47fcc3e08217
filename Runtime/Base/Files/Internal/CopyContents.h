// Shared by the tree copy and the local handler's copy: moves an open file's
// bytes to another open file in blocks of at most 64 KiB through one
// temporary buffer, so that large files need no large allocation.
#pragma once

#include <cstdint>

class FileAccessor;

enum CopyContentsResult
{
    kCopyContentsDone,
    kCopyContentsReadFailed,  // also: the source ended before `size` bytes
    kCopyContentsWriteFailed, // also: a short write
};

constexpr std::uint64_t kCopyBlockBytes = 65536;

CopyContentsResult CopyOpenFileContents(FileAccessor& source, FileAccessor& destination,
                                        std::uint64_t size);
