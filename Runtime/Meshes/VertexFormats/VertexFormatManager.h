#pragma once

#include "Runtime/GfxDevice/Core/VertexDeclaration.h"

#include <cstdint>

class VertexFormat;

class VertexFormatManager
{
public:
    VertexFormatManager();
    ~VertexFormatManager();
    VertexFormatManager(const VertexFormatManager&) = delete;
    VertexFormatManager& operator=(const VertexFormatManager&) = delete;

    // The format of these 32 bytes, made on first use with the next ID. The
    // pointer stays valid until the manager is destroyed.
    VertexFormat* FindOrCreate(const VertexChannelLayout& layout);
    // The single-stream default layout of the channels, interned.
    VertexFormat* FindOrCreateForChannels(std::uint32_t channelMask);

    std::size_t GetFormatCount() const;

private:
    struct Impl;
    Impl* m_Impl;
};

// The process-wide manager: made at start-up, destroyed at shut-down.
VertexFormatManager& GetVertexFormatManager();
