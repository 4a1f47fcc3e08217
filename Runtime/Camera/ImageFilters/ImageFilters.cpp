/*
 * Runs a camera's image filters as a chain in which each filter reads one texture and writes the
 * next. Filters wait in an opaque and a final list, ordered by their component's place on its game
 * object. Prepare takes two temporary textures before rendering, GetSourceTexture tells which of
 * them a stage reads, and Run calls the filters and gives the pair back after the final stage. Run
 * also publishes the chain's ends in the shared blit state, so that blits made by a callback can
 * keep the camera's depth.
 */
#include "Runtime/Camera/ImageFilters/ImageFilters.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <algorithm>

namespace
{

int ComponentIndex(const Orvix::Component* component)
{
    if (component == nullptr)
        return -1;
    const Orvix::GameObject* gameObject = component->GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->FindComponentIndex(component) : -1;
}

bool ImageFiltersUsable()
{
    const DeviceCaps& caps = GetDeviceCaps();
    return caps.supportsRenderTextures && caps.npotRenderTextureSupport != 0;
}

void ReleaseTemporary(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->Release(texture);
}

// Back to the pool; the slot that held it (if any) now holds the replacement.
void GiveBack(ImageFilters& filters, std::vector<RenderTexture*>& acquired, RenderTexture* texture,
              RenderTexture* replacement)
{
    if (texture == filters.firstTexture)
        filters.firstTexture = replacement;
    else if (texture == filters.secondTexture)
        filters.secondTexture = replacement;
    std::erase(acquired, texture);
    ReleaseTemporary(texture);
}

bool SameSurfaceSize(const RenderSurfaceBase& a, const RenderSurfaceBase& b)
{
    return a.width == b.width && a.height == b.height && a.samples == b.samples;
}
} // namespace

RenderTexture* AcquireImageEffectTexture(bool depth, bool hdr, int antiAliasing)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->Acquire(-1, -1, depth ? kDepthFormat24 : kDepthFormatNone,
                                           hdr ? kRTFormatDefaultHDR : kRTFormatDefault, 0,
                                           kRTReadWriteDefault, antiAliasing);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("ImageEffects Temp");
    texture->SetUVFlip(true);
    return texture;
}

// Inserts after the last entry whose component index is not greater than the new one, so equal
// indices keep the order they were added in. With indices 1, 3, 5 in the list, a new 3 goes
// between 3 and 5. A filter without a component or game object counts as -1.
void ImageFilters::Add(ImageFilters& filters, const ImageFilter& filter)
{
    std::vector<ImageFilter>& list = filter.opaqueOnly != 0 ? filters.opaqueFilters : filters.finalFilters;
    const int index = ComponentIndex(filter.component);
    auto position = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        if (ComponentIndex(it->component) <= index)
            position = it + 1;
    }
    list.insert(position, filter);
}

void ImageFilters::Remove(ImageFilters& filters, const ImageFilter& filter)
{
    // The opaqueOnly flag is not compared, which is why both lists are searched. The callback is,
    // so one component's other filters stay.
    auto same = [&](const ImageFilter& entry) {
        return entry.component == filter.component && entry.callback == filter.callback;
    };
    std::erase_if(filters.opaqueFilters, same);
    std::erase_if(filters.finalFilters, same);
}

void ImageFilters::Prepare(ImageFilters& filters, bool opaqueInOpaqueStage, bool hdr, int antiAliasing)
{
    if (filters.opaqueFilters.empty() && filters.finalFilters.empty() && !opaqueInOpaqueStage)
        return;
    if (!ImageFiltersUsable())
    {
        ReportLogMessageOnce("can't use image filters (npot-RT are not supported or RT are disabled completely)",
                             kLogModeError, 0);
        return;
    }
    // The second texture takes what the opaque filters write, so a single one that converts to LDR
    // makes it LDR. Only the first texture is asked for with depth.
    bool opaqueToLDR = false;
    for (const ImageFilter& filter : filters.opaqueFilters)
        opaqueToLDR = opaqueToLDR || filter.transformsToLDR != 0;
    filters.firstTexture = AcquireImageEffectTexture(true, hdr, antiAliasing);
    filters.secondTexture = AcquireImageEffectTexture(false, hdr && !opaqueToLDR, antiAliasing);
}

// The second texture is the source only when opaque filters have written to it: there must be
// some, and either they run in the opaque stage or final filters follow and the flag is false. The
// other cases read the first texture.
RenderTexture* ImageFilters::GetSourceTexture(const ImageFilters& filters, bool opaqueInOpaqueStage,
                                              bool firstTextureFlag)
{
    if (filters.opaqueFilters.empty() || (filters.finalFilters.empty() && !opaqueInOpaqueStage))
        return filters.firstTexture;
    if (opaqueInOpaqueStage || !firstTextureFlag)
        return filters.secondTexture;
    return filters.firstTexture;
}

void ImageFilters::Run(ImageFilters& filters, RenderTexture* finalDestination, bool opaqueInOpaqueStage,
                       bool opaqueStage, bool grabbed, bool hdr)
{
    if (!ImageFiltersUsable())
        return;
    GfxDevice& device = GetGfxDevice();
    filters.outputTexture = GetActiveRenderTexture();

    RenderTexture* source = nullptr;
    RenderTexture* destination = finalDestination;
    if (opaqueStage)
    {
        source = filters.firstTexture;
        // Must agree with GetSourceTexture, through which the final stage later finds this result.
        // Otherwise the opaque filters write straight to finalDestination.
        if (opaqueInOpaqueStage || (!filters.finalFilters.empty() && !grabbed))
            destination = filters.secondTexture;
    }
    else
    {
        source = GetSourceTexture(filters, opaqueInOpaqueStage, grabbed);
    }

    BlitState& state = GetBlitState();
    const BlitState saved = state;
    state.insideCallback = false;
    state.chainSource = source;
    state.chainDestination = destination;

    // A copy, so a callback that adds or removes filters does not disturb this loop.
    const std::vector<ImageFilter> list = opaqueStage ? filters.opaqueFilters : filters.finalFilters;
    const bool hdrAtStart = hdr;
    RenderTexture* spare = nullptr;
    // The intermediates taken here; they live for this run only.
    std::vector<RenderTexture*> acquired;
    bool anyRan = false;
    const int count = static_cast<int>(list.size());
    for (int i = 0; i < count; ++i)
    {
        const ImageFilter& filter = list[i];
        RenderTexture* target = destination;
        if (i != count - 1)
        {
            // From this filter on the chain is LDR, so an HDR spare must not become its target.
            // GiveBack swaps it for an LDR texture, also in the pair's slot if it came from there.
            // With no spare yet, the step below acquires an LDR one.
            if (filter.transformsToLDR != 0 && hdr)
            {
                if (spare != nullptr)
                {
                    RenderTexture* replacement = AcquireImageEffectTexture(false, false, 1);
                    GiveBack(filters, acquired, spare, replacement);
                    spare = replacement;
                    acquired.push_back(replacement);
                }
                hdr = false;
            }
            if (spare == nullptr)
            {
                spare = AcquireImageEffectTexture(false, hdr, 1);
                acquired.push_back(spare);
            }
            target = spare;
        }

        // A filter whose target cannot be created is skipped, and the next one reads the same
        // source.
        if (target != nullptr && !target->IsCreated() && !target->Create())
            continue;
        RenderSurfaceBase* targetColor =
            target != nullptr ? target->GetColorSurface() : device.GetBackBufferColorSurface();
        RenderSurfaceBase* targetDepth =
            target != nullptr ? target->GetDepthSurface() : device.GetBackBufferDepthSurface();
        if (target != nullptr && targetColor != nullptr)
            device.DiscardContents(targetColor);
        // The chain source's depth (and the back buffer's) is still drawn with.
        if (targetDepth != nullptr)
        {
            const bool sourceDepth =
                state.chainSource != nullptr && targetDepth == state.chainSource->GetDepthSurface();
            if (sourceDepth || targetDepth == device.GetBackBufferDepthSurface())
                device.ForgetSurfaceContents(targetDepth);
            else
                device.DiscardContents(targetDepth);
        }
        // Set only around the callback, so the copy after the loop does not get the borrowed
        // depth.
        state.insideCallback = true;
        filter.callback(filter.component, source, target);
        state.insideCallback = false;
        anyRan = true;

        // After a conversion the source may still be HDR. Giving it back leaves no spare, so the
        // next intermediate is acquired as LDR.
        if (filter.transformsToLDR != 0 && hdrAtStart && !hdr && source != nullptr)
        {
            GiveBack(filters, acquired, source, nullptr);
            source = nullptr;
        }
        if (source != nullptr)
            source->SetUVFlip(true);
        // Source and target swap roles, so without a conversion one intermediate serves a chain of
        // any length. Three filters run first to T, T to first, first to destination, which
        // overwrites the first texture on the way.
        RenderTexture* oldSource = source;
        source = target;
        spare = oldSource;
    }

    bool copied = false;
    // The opaque filters left their result in a temporary texture and no final filter will carry
    // it on, so it is copied out here.
    if (opaqueInOpaqueStage && !opaqueStage && filters.finalFilters.empty())
    {
        Blit(source, destination);
        copied = true;
    }

    RenderTexture* chainSource = state.chainSource;
    // Puts the chain source's depth back under the current colour surface, so later drawing tests
    // against what the camera drew. This needs equal width, height and sample count.
    if (chainSource != nullptr && chainSource->GetDepthSurface() != nullptr && finalDestination != nullptr)
    {
        RenderSurfaceBase* activeDepth = device.GetActiveRenderDepthSurface();
        RenderSurfaceBase* sourceDepth = chainSource->GetDepthSurface();
        if (activeDepth != nullptr && activeDepth != sourceDepth && SameSurfaceSize(*activeDepth, *sourceDepth))
        {
            RenderTargetSetup setup;
            setup.colorCount = 1;
            setup.color[0] = device.GetActiveRenderColorSurface(0);
            setup.depth = sourceDepth;
            RenderTexture* active = GetActiveRenderTexture();
            setup.flags = active != nullptr && active->GetAntiAliasing() > 1 ? kMultisampledSetupFlag : 0;
            RenderTexture* const textures[1] = {finalDestination};
            RenderTexture::SetActive(setup, textures, 0);
        }
    }

    // If nothing ran or was copied, the output stays the texture that was active on entry.
    if (anyRan || copied)
        filters.outputTexture = destination;

    // A replacement made by GiveBack can sit in this list and in one of the pair's slots. It is
    // left out here, or the final stage would release it twice.
    for (RenderTexture* texture : acquired)
    {
        if (texture != nullptr && texture != filters.firstTexture && texture != filters.secondTexture)
            ReleaseTemporary(texture);
    }
    if (!opaqueStage)
    {
        // Compared before the slots are cleared, so the output does not go on naming a texture
        // that is back in the pool.
        if (filters.outputTexture == filters.secondTexture)
            filters.outputTexture = nullptr;
        ReleaseTemporary(filters.firstTexture);
        ReleaseTemporary(filters.secondTexture);
        filters.firstTexture = nullptr;
        filters.secondTexture = nullptr;
    }
    state = saved;
}
