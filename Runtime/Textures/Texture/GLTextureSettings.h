// The sampling settings of one texture and how they reach the device.
#pragma once

#include <cstdint>

class GfxDevice;

struct GLTextureSettings
{
    // 0 point, 1 bilinear, 2 trilinear.
    std::int32_t m_FilterMode;
    // Requested anisotropic level; 0 and 1 mean none.
    std::int32_t m_Aniso;
    float m_MipBias;
    // 0 repeat, 1 clamp.
    std::int32_t m_WrapMode;

    GLTextureSettings() { Reset(); }
    static const char* GetTypeString() { return "GLTextureSettings"; }
    void Reset();
    // Clamps filter and wrap modes read from data into their ranges.
    void CheckConsistency();
    // The anisotropy the device gets under the given limits.
    int EffectiveAnisotropy(int minimumLimit, int maximumLimit) const;
    void Apply(GfxDevice& device, std::int32_t textureID, int dimension, bool hasMips,
               int colorSpace, int minimumLimit, int maximumLimit) const;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};
