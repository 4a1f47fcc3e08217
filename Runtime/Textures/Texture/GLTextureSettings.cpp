/*
 * Brings one texture's sampling values into range and passes them to the device, fitting the
 * requested anisotropy to limits that the caller supplies on each call.
 */
#include "Runtime/Textures/Texture/GLTextureSettings.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"

void GLTextureSettings::Reset()
{
    m_FilterMode = 1;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapMode = 0;
}

void GLTextureSettings::CheckConsistency()
{
    if (m_FilterMode < 0)
        m_FilterMode = 0;
    else if (m_FilterMode > 2)
        m_FilterMode = 2;
    if (m_WrapMode < 0)
        m_WrapMode = 0;
    else if (m_WrapMode > 1)
        m_WrapMode = 1;
}

int GLTextureSettings::EffectiveAnisotropy(int minimumLimit, int maximumLimit) const
{
    // Point filtering or a level of 0 opts out before the limits are looked at, so a raised
    // minimum cannot affect it. Otherwise, with limits 9 and 16, a level of 1 gives 9 and 20 gives
    // 16.
    if (m_FilterMode == 0 || m_Aniso == 0)
        return 1;
    if (m_Aniso < minimumLimit)
        return minimumLimit;
    if (m_Aniso > maximumLimit)
        return maximumLimit;
    return m_Aniso;
}

void GLTextureSettings::Apply(GfxDevice& device, std::int32_t textureID, int dimension,
                              bool hasMips, int colorSpace, int minimumLimit,
                              int maximumLimit) const
{
    device.SetTextureParams(textureID, dimension, m_FilterMode, m_WrapMode,
                            EffectiveAnisotropy(minimumLimit, maximumLimit), m_MipBias, hasMips,
                            colorSpace);
}
