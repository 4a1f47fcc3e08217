// For tests only: an observer told of every Blit, BlitMaterialPass and
// BlitMultiTap (source and destination with their sizes and formats, the
// material with its float and vector values at that blit, the pass, the tap
// count) and of every temporary render texture
// the pool hands out or takes back, in the order they happen. Tests read an
// effect's blit graph from it. The player installs none: without one each
// blit pays one pointer test. Main thread only.
#pragma once

#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>
#include <utility>
#include <vector>

struct BlitJournalEntry
{
    enum Kind : std::uint8_t
    {
        kBlit,
        kBlitMaterialPass,
        kBlitMultiTap,
        kTempAcquired,
        kTempReleased,
    };
    Kind kind = kBlit;
    // The blit's source and destination (0: none, the back buffer as
    // destination); a temporary texture's ID is in destination.
    InstanceID source = kInstanceIDNone;
    InstanceID destination = kInstanceIDNone;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int destinationWidth = 0;
    int destinationHeight = 0;
    // Render-texture colour formats, -1 for a non-render-texture source.
    int sourceFormat = -1;
    int destinationFormat = -1;
    InstanceID material = kInstanceIDNone;
    // -1: every pass.
    int pass = -1;
    int tapCount = 0;
    // Temporary textures: depth bits and whether they read and write sRGB.
    int depthBits = 0;
    bool sRGB = false;
    // The material's floats and vectors as the blit draws with them, keyed by
    // property name ID: an effect changing a value between its blits shows
    // each value at its blit.
    std::vector<std::pair<int, float>> materialFloats;
    std::vector<std::pair<int, Vector4f>> materialVectors;

    // The vector (or float) of that property name ID at this blit, or null.
    const Vector4f* FindMaterialVector(int nameID) const
    {
        for (const auto& [id, value] : materialVectors)
            if (id == nameID)
                return &value;
        return nullptr;
    }
    const float* FindMaterialFloat(int nameID) const
    {
        for (const auto& [id, value] : materialFloats)
            if (id == nameID)
                return &value;
        return nullptr;
    }
};

class BlitJournal
{
public:
    std::vector<BlitJournalEntry> entries;
};

// Installs the journal (null removes it) for blits and for the temporary
// texture pool. The journal must outlive its installation.
void SetBlitJournal(BlitJournal* journal);
