// The reflections of deferred shading: the scene's default reflection and
// every reflection probe drawn per pixel from the G-buffer into a reflection
// buffer, which is then added to the lighting target before the lights.
// Called by the deferred shading path, main thread only.
#pragma once

class RenderTexture;
struct DeferredPassContext;
struct ReflectionProbe;
namespace Orvix
{
class Material;
}

// Temporary-texture slot of the loop that holds the reflection buffer.
enum : int
{
    kDeferredReflectionsSlot = 14,
};

// Fills the reflection buffer ("Deferred Reflections", slot 14), bound with
// the current target's depth: the default reflection over the whole screen,
// then the probes, least important and largest first, blended over it.
// reflectionBuffer is null when there is no reflections material or the
// pool gives no texture (both warned).
void RenderDeferredReflections(DeferredPassContext& context, RenderTexture* currentTarget,
                               RenderTexture*& reflectionBuffer);

// Adds the reflection buffer to the lighting target rt3 (pass 1 of the
// reflections material). Nothing without a material of two passes; a null
// buffer is still drawn, as a null "_CameraReflectionsTexture".
void ApplyDeferredReflections(DeferredPassContext& context, RenderTexture* reflectionBuffer,
                              RenderTexture* rt3);

// The reflections material made from the graphics settings' reflections
// shader (1 pass at least) and kept in step with it; null while there is
// none.
Orvix::Material* GetDeferredReflectionsMaterial();

// The order of the probes: lower importance first; at equal importance the
// larger box first. A missing probe counts as importance 1 and size 0.
bool CompareProbesForDeferred(const ReflectionProbe* a, const ReflectionProbe* b);
