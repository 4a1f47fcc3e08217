// The GI kit's stream over an open engine file. Small reads are served from a
// 4096-byte window that starts at a multiple of 4096 in the file; reads that
// cross a page boundary or are larger go straight to the file. Writes gather
// in the window and reach the file when a write falls outside it, or when the
// stream is destroyed (so a writer's last bytes are never lost); a window
// that holds only read bytes is never written back.
//
// A local object of each GI file reader; allocates nothing. One thread.
#pragma once

#include "Platform/Enlighten/GeoCore.h"

#include <cstddef>
#include <cstdint>

class FileAccessor;

class OrvixGeoStream : public Geo::IGeoStream
{
public:
    static constexpr std::uint64_t kWindowSize = 4096;

    // The file stays open and owned by the caller for the stream's life.
    explicit OrvixGeoStream(FileAccessor& file);
    ~OrvixGeoStream() override;
    OrvixGeoStream(const OrvixGeoStream&) = delete;
    OrvixGeoStream& operator=(const OrvixGeoStream&) = delete;

    // Whole elements written: count, or 0 after a failed or short write.
    std::size_t WriteElements(const void* source, std::size_t elementSize,
                              std::size_t count) override;
    // Whole elements read: count, or those that arrived before a failure, in
    // which case good is cleared and the position stays.
    std::size_t ReadElements(void* destination, std::size_t elementSize,
                             std::size_t count) override;
    std::int64_t TellPosition() override { return std::int64_t(m_Position); }
    // Always succeeds; a read beyond the end fails later.
    bool SeekPosition(std::int64_t position) override;
    // Never set: the readers rely on counts and the good flag.
    bool IsAtEnd() override { return m_AtEnd; }
    bool IsGood() override { return m_Good; }

    // Bytes of the file from the position on (0 past its end), so that the
    // engine's own readers can refuse a size the file cannot hold before
    // they allocate for it. Bytes still in the write window are not counted.
    std::uint64_t GetRemainingBytes();

private:
    bool InWindow(std::uint64_t position, std::uint64_t bytes) const;
    // Writes the window's bytes back when it holds written ones.
    bool FlushWindow();

    FileAccessor& m_File;
    bool m_Good;
    bool m_AtEnd;
    bool m_WindowWritten; // the window holds bytes the file lacks
    std::uint64_t m_Position;
    std::uint64_t m_WindowStart;
    std::uint64_t m_WindowLength;
    std::uint8_t m_Window[kWindowSize];
};
