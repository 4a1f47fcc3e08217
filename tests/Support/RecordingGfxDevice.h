// A graphics device for tests of the layers above the device: it draws
// nothing and records the texture calls (IDs handed out and freed, sampler
// settings) for the test to inspect. Install it with SetGfxDevice and
// SetRealGfxDevice.
#pragma once

#include "tests/Support/CountingGfxDevice.h"

#include <vector>

struct RecordedTextureParams
{
    TextureID texture;
    int dimension;
    int filter;
    int wrap;
    int anisotropy;
    float mipBias;
    bool hasMips;
    int colorSpace;
};

class RecordingGfxDevice : public CountingDevice
{
public:
    std::vector<RecordedTextureParams> textureParams;
    std::vector<TextureID> freedTextureIDs;

    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisotropy,
                          float mipBias, bool hasMips, int colorSpace) override
    {
        textureParams.push_back(
            {texture, dimension, filter, wrap, anisotropy, mipBias, hasMips, colorSpace});
    }
    void FreeTextureID(TextureID texture) override { freedTextureIDs.push_back(texture); }
};
