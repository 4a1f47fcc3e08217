// Drawing a source texture into a render texture (or the back buffer) as one
// full-screen quad with a material, the built-in copy material when none is
// given. The blit state (copy material, the image-filter chain's source and
// destination while a chain runs) is process-wide. Main thread only.
#pragma once

#include <cstdint>

class RenderTexture;
class Texture;
namespace Orvix
{
class Material;
}

// Render-target set-up flag of a target bound while a multisampled texture is
// active (its depth surface may be another texture's).
constexpr std::uint32_t kMultisampledSetupFlag = 2;

// What the image-filter chain shares with the blits made from its callbacks.
struct BlitState
{
    bool insideCallback = false;
    RenderTexture* chainSource = nullptr;
    RenderTexture* chainDestination = nullptr;
};
BlitState& GetBlitState();

// Without a source (and with a destination) the screen is copied into the
// destination; otherwise the copy material draws every pass into it.
void Blit(Texture* source, RenderTexture* destination);
// Pass -1 draws every pass; an out-of-range pass is reported and draws
// nothing. A null material draws nothing.
void BlitMaterialPass(Texture* source, RenderTexture* destination, Orvix::Material* material, int pass,
                      bool setTarget, int slice);
// Every pass of the material once, each vertex carrying one texture
// coordinate per offset (offsets in texels of the source, as x, y pairs).
// A null material or offset array is reported and draws nothing.
void BlitMultiTap(Texture* source, RenderTexture* destination, Orvix::Material* material, int offsetCount,
                  const float* offsets, int slice);
// Binds the destination (null: the back buffer) as the blit target; false
// when it cannot be created.
bool SetBlitTarget(RenderTexture* destination, int slice);
// The "Hidden/BlitCopy" material, made on first use and kept; null (with an
// error) while the shader is missing.
Orvix::Material* GetBlitCopyMaterial();
