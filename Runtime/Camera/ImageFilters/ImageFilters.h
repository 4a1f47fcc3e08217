// The per-camera chain of image effects: script components whose callback
// takes a source and a destination texture. Opaque filters run after the
// opaque geometry, the others at the end of the camera's render; two
// "ImageEffects Temp" textures carry the image between stages. Main thread.
#pragma once

#include <cstdint>
#include <vector>

class RenderTexture;
namespace Orvix
{
class Component;
}

using ImageFilterCallback = void (*)(Orvix::Component* component, RenderTexture* source,
                                     RenderTexture* destination);

struct ImageFilter
{
    Orvix::Component* component = nullptr;
    ImageFilterCallback callback = nullptr;
    std::uint8_t transformsToLDR = 0;
    std::uint8_t opaqueOnly = 0;
};

struct ImageFilters
{
    std::vector<ImageFilter> opaqueFilters;
    std::vector<ImageFilter> finalFilters;
    RenderTexture* firstTexture = nullptr;
    RenderTexture* secondTexture = nullptr;
    RenderTexture* outputTexture = nullptr;

    // In component order; equal positions keep the order of adding.
    static void Add(ImageFilters& filters, const ImageFilter& filter);
    // Every entry of the same component and callback, from both lists.
    static void Remove(ImageFilters& filters, const ImageFilter& filter);
    static void Prepare(ImageFilters& filters, bool opaqueInOpaqueStage, bool hdr, int antiAliasing);
    static RenderTexture* GetSourceTexture(const ImageFilters& filters, bool opaqueInOpaqueStage,
                                           bool firstTextureFlag);
    static RenderTexture* GetFirstTexture(const ImageFilters& filters) { return filters.firstTexture; }
    static RenderTexture* GetOutputTexture(const ImageFilters& filters) { return filters.outputTexture; }
    static void Run(ImageFilters& filters, RenderTexture* finalDestination, bool opaqueInOpaqueStage,
                    bool opaqueStage, bool grabbed, bool hdr);
};

// A temporary texture of the current camera's pixel size named
// "ImageEffects Temp", upright; depth 24 bits or none.
RenderTexture* AcquireImageEffectTexture(bool depth, bool hdr, int antiAliasing);
