// The seam between the render loops and the code that makes shadow maps.
// A pass asks it whether shadows are on, starts one job per shadowed light
// over the receivers' bounds, has it render the map from that job and, for a
// directional light, collect the map into a screen-space texture. Without
// a service (a program without the shadow-map library) shadows count as off.
// Main thread.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

struct CachedShadowMap;
class Camera;
class RenderTexture;
class ThreadSharedObject;
struct CullingOutput;
struct VisibleLight;

class ShadowMapService
{
public:
    virtual ~ShadowMapService() = default;

    // Shadows are on for the current quality level and device.
    virtual bool AreShadowsEnabled() const = 0;
    virtual bool UseSoftShadows() const = 0;
    // The device can collect a directional map into a screen-space texture.
    virtual bool SupportsScreenSpaceCollection() const = 0;

    // Starts the job that prepares the light's map from the camera's cull
    // for receivers between the corners; null when nothing is to be made.
    // The pass hands the job back to the device
    // (GfxDevice::ReleaseAsyncCommandArg) at its end.
    virtual ThreadSharedObject* StartShadowMapJob(Camera& camera, CullingOutput* cullingOutput,
                                                  const VisibleLight& light, const Vector3f& receiverMin,
                                                  const Vector3f& receiverMax) = 0;
    // Renders the map of a started job (waiting for it) into out; false when
    // no map came of it.
    virtual bool RenderShadowMap(ThreadSharedObject* job, const VisibleLight& light, CachedShadowMap& out) = 0;
    // The cascade values receivers of a collected directional map read.
    virtual void SetCascadeParams(const CachedShadowMap& map) = 0;
    // The screen-space texture the light's bound map was collected into.
    virtual RenderTexture* CollectShadows(Camera& camera, const VisibleLight& light, const CachedShadowMap& map) = 0;
};

// Null until a map maker installs itself.
ShadowMapService* GetShadowMapService();
void SetShadowMapService(ShadowMapService* service);
