// The render loops' shadow-map service once this library is in the program:
// one job per shadowed light, its map rendered from the job, and, where the
// device can, a directional map collected into a screen-space mask.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/ShadowMapCache/ShadowMapCache.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/ShadowMaps/ShadowCapabilities.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/ShadowMaps/ScreenSpaceShadows.h"
#include "Runtime/Lighting/ShadowMaps/ShadowMapJob.h"
#include "Runtime/Lighting/Shadows/ShadowMapService.h"
#include "Runtime/Lighting/Shadows/ShadowReceiverConstants.h"

#include <cstring>

namespace
{
// The class has no fields: a light's progress lives in the job that StartShadowMapJob hands out,
// and the finished result in the CachedShadowMap that RenderShadowMap fills. SetCascadeParams and
// CollectShadows work from that record and do not need the job.
class ShadowMapMaker final : public ShadowMapService
{
public:
    bool AreShadowsEnabled() const override { return ShadowsUsable(true); }
    bool UseSoftShadows() const override { return SoftShadowsUsable(); }
    bool SupportsScreenSpaceCollection() const override { return GetDeviceCaps().hasScreenSpaceShadows; }

    ThreadSharedObject* StartShadowMapJob(Camera&, CullingOutput* cullingOutput, const VisibleLight& light,
                                          const Vector3f& receiverMin, const Vector3f& receiverMax) override
    {
        // The job creation takes the culling output by reference, so a null pointer has to stop
        // here.
        if (cullingOutput == nullptr)
            return nullptr;
        return CreateShadowMapJob(*cullingOutput, light, MinMaxBox(receiverMin, receiverMax));
    }

    bool RenderShadowMap(ThreadSharedObject* object, const VisibleLight&, CachedShadowMap& out) override
    {
        // The cast yields null both for a null object and for an object of another type, so one
        // test covers both.
        ShadowMapJobHeader* job = dynamic_cast<ShadowMapJobHeader*>(object);
        if (job == nullptr)
            return false;
        RenderTexture* texture = DrawLightShadowMap(*job, GetGlobalShaderState());
        if (texture == nullptr)
            return false;
        out.shadowMap = texture;
        // The copies must follow DrawLightShadowMap, which waits for the worker that computes
        // these values. All four slots are copied whatever the cascade count.
        for (int k = 0; k < 4; ++k)
        {
            out.shadowMatrices[k] = job->worldToShadow[k];
            out.splitSpheres[k] = job->splitSpheres[k];
        }
        // Four cascades have five boundaries, one more than the vector can hold.
        const float* distances = job->splits.distances;
        out.splitDistances = Vector4f(distances[0], distances[1], distances[2], distances[3]);
        // The fifth split distance rides in the service's own word.
        std::memcpy(&out.serviceData, &distances[4], sizeof(out.serviceData));
        out.cascadeCount = job->cascadeCount;
        return true;
    }

    void SetCascadeParams(const CachedShadowMap& map) override
    {
        // Reverses the packing done in RenderShadowMap. The fifth distance travels as raw bytes,
        // not as a converted number, so serviceData must stay exactly as large as a float.
        float distances[5] = {map.splitDistances.x, map.splitDistances.y, map.splitDistances.z,
                              map.splitDistances.w, 0.0f};
        std::memcpy(&distances[4], &map.serviceData, sizeof(distances[4]));
        WriteCascadeReceiverConstants(map.shadowMatrices, map.cascadeCount, distances, map.splitSpheres,
                                      GetGlobalShaderState());
    }

    RenderTexture* CollectShadows(Camera& camera, const VisibleLight& light, const CachedShadowMap& map) override
    {
        if (light.light == nullptr)
            return nullptr;
        return ResolveScreenShadowMask(camera, *light.light, map.shadowMap, light.light->GetShadows(),
                                       GetGlobalShaderState());
    }
};

ShadowMapMaker s_ShadowMapMaker;

void InstallShadowMapMaker(void*)
{
    SetShadowMapService(&s_ShadowMapMaker);
}

void UninstallShadowMapMaker(void*)
{
    // A service that someone else installed in the meantime stays in place.
    if (GetShadowMapService() == &s_ShadowMapMaker)
        SetShadowMapService(nullptr);
}

// Declared after s_ShadowMapMaker so that the service object is constructed before the registrar
// and destroyed after it.
const StartupShutdownRegistrar s_ShadowMapMakerRegistrar(&InstallShadowMapMaker, &UninstallShadowMapMaker);
} // namespace

ShadowMapService& GetShadowMapMaker()
{
    return s_ShadowMapMaker;
}
