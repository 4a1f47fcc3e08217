// Cubemap (class 89): the cube texture asset. A Texture2D whose data holds
// six square, power-of-two faces (face order 0 to 5, each a full image with
// its mips), uploaded as one device cube texture. Creation, upload and mip
// rebuilds are its own; data, copy on write, settings, pixel access and the
// serialized record are Texture2D's. Main thread.
#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <vector>

class Cubemap : public Texture2D
{
public:
    static constexpr int kClassID = 89;
    static constexpr int kFaceCount = 6;

    Cubemap(MemoryLabel label, ObjectCreationMode mode);

    std::size_t GetMemoryFootprint() const override { return sizeof(Cubemap); }
    int GetClassID() const override { return kClassID; }
    int GetDimension() const override { return 4; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Faces must be square powers of two; the image count asked for is
    // ignored (always six).
    bool InitTexture(int width, int height, TextureFormat format, std::uint32_t flags,
                     int imageCount, int mipCount, std::intptr_t nativeTexture) override;
    // Uploads all six faces at their data size (no master-limit skip) and
    // leaves the wrap mode at clamp.
    void UploadTexture(bool force) override;
    void RebuildMipMap() override;

    const std::vector<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }

private:
    // Kept for the record only; nothing reads it at run time.
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};

// A cubemap created from code: allocated under the label, given a run-time
// instance ID, reset, then its after-load step with the mode.
Cubemap* NewCubemapObject(int mode, MemoryLabel label);
