// The process-wide texture settings that quality levels and screenshots
// drive. The texture subsystem sits above this library: it implements the
// interface and installs it when its classes are initialised (and removes it
// at clean-up). Without it no texture exists, so there is nothing to apply.
// Main thread.
#pragma once

class TextureSettingsInterface
{
public:
    virtual ~TextureSettingsInterface() = default;

    // When the mode changes: 0 limits anisotropy to (1, 1), 2 forces the
    // minimum up, other modes allow (1, maximum); every live texture
    // re-applies its sampler settings.
    virtual void SetGlobalAnisotropicMode(int mode) = 0;
    // When the limit changes: stores it and, with reload, uploads every live
    // texture again without that many top mip levels.
    virtual void SetTextureMipSkipLimit(int limit, bool reload) = 0;
    // The global anisotropy limits used by texture sampling.
    virtual void GetGlobalAnisotropyRange(int& minimum, int& maximum) const = 0;
    virtual void SetGlobalAnisotropyRange(int minimum, int maximum) = 0;
};

// Not owned; null removes it.
void SetTextureSettingsInterface(TextureSettingsInterface* textureSettings);
TextureSettingsInterface* GetTextureSettingsInterface();
