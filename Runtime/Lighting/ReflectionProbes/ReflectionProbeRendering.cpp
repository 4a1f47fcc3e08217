// The manager's rendering side: render requests queued by time slicing and
// run once a frame, the cached textures they draw into, the hidden probes
// camera, and the finish that blurs the mip chain and hands the result to
// the probe. The camera draws through the table the camera rendering
// library installs. Main thread.
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "Runtime/Base/Strings/SpookyHash.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/CubemapUtilities/CubemapUtilities.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"

#include <algorithm>
#include <cstring>

namespace
{
// Carries a probe from a render request to a finished texture. RequestProbeRender splits the work
// into steps; once a frame Update makes the requests that are due, rebuilds the arrays and has
// ProcessRenderRequests pass steps to ExecuteRequest, which draws, blurs or finishes. The steps of
// one render share a record that AcquireRenderData hands out and probe.renderData holds across
// frames, until FinishProbe copies the result out and releases it. The steps must keep their
// order, because each works on what the earlier ones left in that record's textures.
constexpr int kProbeObjectHideFlags = 61;
constexpr int kAllFacesMask = 63;
constexpr int kProbeColorSpaceLinear = 1;
constexpr int kCubeTextureDimension = 4;
constexpr int k2DTextureDimension = 2;

// Requests store these values as plain ints, so the numbers must stay in line with the description
// of ReflectionProbeRenderRequest. A full render does the work of the other three in turn, once
// per bounce.
enum ProbeRequestType
{
    kRequestRenderFaces = 0,
    kRequestBlurFirstLevel = 1,
    kRequestBlurRestAndFinish = 2,
    kRequestFullRender = 3,
};

// RenderProbeFaces needs the first entry and RenderCardProbe the second; each checks its own
// before it touches the camera.
ReflectionProbeCameraRender s_CameraRender;
int (*s_BouncesQuery)() = nullptr;
// A count and not a flag, so that a render started inside another one does not end the outer one's
// mark when it returns.
int s_ReflectionRenderCount = 0;

// Raises the count of reflection renders in progress for its scope.
struct ReflectionRenderScope
{
    ReflectionRenderScope() { ++s_ReflectionRenderCount; }
    ~ReflectionRenderScope() { --s_ReflectionRenderCount; }
    ReflectionRenderScope(const ReflectionRenderScope&) = delete;
    ReflectionRenderScope& operator=(const ReflectionRenderScope&) = delete;
};

// The quality level's shadow distance replaced by the probe's while a probe
// renders.
class ScopedProbeShadowDistance
{
public:
    // The settings object is looked up once and kept, so the saved value goes back to the object
    // it came from, which must outlive this scope. Without quality settings both ends do nothing.
    explicit ScopedProbeShadowDistance(float distance) : m_Settings(GetQualitySettingsIfExists())
    {
        if (m_Settings == nullptr)
            return;
        m_Saved = m_Settings->GetShadowDistance();
        m_Settings->WriteShadowDistance(distance);
    }
    ~ScopedProbeShadowDistance()
    {
        if (m_Settings != nullptr)
            m_Settings->WriteShadowDistance(m_Saved);
    }
    ScopedProbeShadowDistance(const ScopedProbeShadowDistance&) = delete;
    ScopedProbeShadowDistance& operator=(const ScopedProbeShadowDistance&) = delete;

private:
    QualitySettings* m_Settings;
    float m_Saved = 0.0f;
};

int CurrentFrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

int ReflectionBounces()
{
    // A query that answers 0 or less counts as 1, so the loop of a full render runs at least once.
    return s_BouncesQuery != nullptr ? std::max(s_BouncesQuery(), 1) : 1;
}

bool RealtimeProbesEnabled()
{
    const QualitySettings* settings = GetQualitySettingsIfExists();
    return settings != nullptr && settings->GetCurrentLevel().realtimeReflectionProbes;
}

bool IsLinearColorSpace()
{
    return ShaderServices::GetActiveColorSpace() == kProbeColorSpaceLinear;
}

RenderTexture* ResolveRenderTexture(InstanceID instanceID)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    // Looks only among the objects in memory and loads nothing; an ID that is not found there
    // counts as a texture that is gone.
    Object* object = FindObjectInInstanceIDMap(instanceID);
    return object != nullptr && object->IsDerivedFrom(RenderTexture::kClassID) ? static_cast<RenderTexture*>(object)
                                                                                : nullptr;
}

void DestroyTextureByID(InstanceID& instanceID)
{
    if (RenderTexture* texture = ResolveRenderTexture(instanceID))
        DestroyObjectNow(texture);
    // The ID is cleared even if nothing was found, so no stale ID stays behind and a second call
    // does nothing.
    instanceID = kInstanceIDNone;
}

// Textures of one shape share a key: the device's surfaces, probe type,
// size, HDR and colour space.
Hash128 RenderDataKey(const ReflectionProbe& probe)
{
    struct
    {
        std::uint64_t surfaceCacheKey;
        std::int32_t type;
        std::int32_t resolution;
        std::int32_t hdr;
        std::int32_t colorSpace;
        std::int32_t linearWithoutHDR;
        // Fills the struct to 32 bytes: one field of 8 and six of 4. The raw bytes are hashed, so
        // each must have a set value, which this member and the zero initialiser see to; stray
        // bytes would give equal shapes different keys.
        std::int32_t padding;
    } key = {};
    key.surfaceCacheKey = static_cast<std::uint64_t>(GetGfxDevice().GetSurfaceCacheKey());
    key.type = probe.type;
    key.resolution = probe.resolution;
    key.hdr = probe.hdr ? 1 : 0;
    key.colorSpace = ShaderServices::GetActiveColorSpace();
    // The same condition sets the sRGB flag in CreateProbeTexture. Whatever changes the texture
    // made there belongs in this key, or a probe could be given a cached texture of the wrong
    // kind.
    key.linearWithoutHDR = IsLinearColorSpace() && !probe.hdr ? 1 : 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    SpookyHash128(&key, sizeof(key), &first, &second);
    Hash128 hash;
    std::memcpy(hash.bytes, &first, sizeof(first));
    std::memcpy(hash.bytes + 8, &second, sizeof(second));
    return hash;
}

// The probe's background as the camera clears with it: rounded to bytes,
// opaque.
ColorRGBAf ProbeBackground(const ColorRGBAf& color)
{
    const ColorRGBA32 bytes = ConvertColorToRGBA32(color);
    // A channel of 0.301961 becomes byte 77 and comes back as 77 / 255. The probe's own alpha is
    // dropped, so the default of 0 still clears opaque.
    return ColorRGBAf(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, 1.0f);
}

void ReportRenderUnavailable()
{
    ReportLogMessageOnce("Reflection probes are not drawn: no camera rendering is installed", kLogModeError, 0);
}
} // namespace

void SetReflectionProbeCameraRender(const ReflectionProbeCameraRender& render)
{
    s_CameraRender = render;
}

void SetReflectionBouncesQuery(int (*query)())
{
    s_BouncesQuery = query;
}

int GetReflectionProbeRenderCount()
{
    return s_ReflectionRenderCount;
}

ReflectionProbeManager::~ReflectionProbeManager()
{
    // Probes belong to others and may outlive the manager, so their pointers into m_RenderData are
    // cleared before the records are freed.
    for (ReflectionProbe* probe : m_Probes)
    {
        probe->renderData = nullptr;
        probe->arrayIndex = -1;
    }
    // A record holds its textures only by ID, so deleting the record would leave them alive; they
    // are destroyed by hand first.
    for (std::unique_ptr<ReflectionProbeRenderData>& data : m_RenderData)
    {
        DestroyTextureByID(data->textures[0]);
        DestroyTextureByID(data->textures[1]);
    }
    if (Object* camera = FindObjectInInstanceIDMap(m_ProbesCamera))
    {
        if (auto* component = dynamic_cast<Orvix::Component*>(camera))
        {
            // The camera is a component, so the whole game object made for it is destroyed.
            if (Orvix::GameObject* gameObject = component->GetGameObjectPtr())
                DestroyGameObjectHierarchy(*gameObject);
        }
    }
}

Camera* ReflectionProbeManager::GetProbesCamera()
{
    // Looked up by ID on each call, so a camera destroyed elsewhere is noticed and made anew.
    // Before the first use nothing is found, and a dynamic_cast of null gives null.
    if (auto* camera = dynamic_cast<Camera*>(FindObjectInInstanceIDMap(m_ProbesCamera)))
        return camera;
    Orvix::GameObject* gameObject = CreateFlaggedGameObject("Reflection Probes Camera", true, kProbeObjectHideFlags,
                                                            {"Transform", "Camera"});
    Camera* camera = gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
    {
        ReportLogMessage("Could not create the reflection probes camera", 0, __FILE__, __LINE__, kLogModeError, 0);
        return nullptr;
    }
    // Kept disabled because the probe renders below draw it by explicit calls.
    camera->SetEnabled(false);
    m_ProbesCamera = camera->GetInstanceID();
    return camera;
}

void ReflectionProbeManager::DropRequestsOf(const ReflectionProbe& probe)
{
    auto ofProbe = [&probe](const ReflectionProbeRenderRequest& request) { return request.probe == &probe; };
    m_Immediate.erase(std::remove_if(m_Immediate.begin(), m_Immediate.end(), ofProbe), m_Immediate.end());
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(), ofProbe), m_Queue.end());
}

void ReflectionProbeManager::Update()
{
    // Requests are made first, then the arrays are rebuilt, so that probes added since the last
    // frame have a valid arrayIndex when steps run. Nothing is forced here, so a probe still being
    // rendered carries on: face by face, a render takes at least eight frames before the next can
    // begin.
    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->mode == kReflectionProbeRealtime && probe->refreshMode == kReflectionProbeRefreshEveryFrame)
            RequestProbeRender(*probe, probe->timeSlicingMode, nullptr, false);
    }
    UpdateProbeArrays();
    ProcessRenderRequests();
}

int ReflectionProbeManager::RequestProbeRender(ReflectionProbe& probe, int timeSlicing, RenderTexture* target,
                                               bool force)
{
    if (probe.renderPending && !force)
        return probe.renderID;
    // A forced request starts over: the steps of the render it replaces go.
    DropRequestsOf(probe);
    probe.renderPending = false;
    // The record may go back half drawn. That does no harm to the next render, which starts with
    // its faces again.
    ReleaseRenderData(probe);
    // Kept as an ID because the finish can be frames away. If the target is destroyed by then,
    // FinishProbe finds nothing and uses the probe's own texture.
    probe.targetTexture = target != nullptr ? target->GetInstanceID() : kInstanceIDNone;

    if (timeSlicing == kReflectionProbeNoTimeSlicing)
    {
        probe.needsUpdate = true;
        const bool listed = std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
        // Any other probe is only marked with needsUpdate. No step is queued for it, so
        // renderPending stays false and does not block a later request.
        if (probe.mode == kReflectionProbeRealtime && listed)
        {
            m_Immediate.push_back({&probe, kAllFacesMask, kRequestFullRender});
            probe.renderPending = true;
        }
    }
    else
    {
        if (timeSlicing == kReflectionProbeIndividualFaces)
        {
            // One bit per face: 1, 2, 4, 8, 16 and 32, which add up to the 63 of kAllFacesMask.
            // With the two blur steps this makes eight requests.
            for (int face = 0; face < 6; ++face)
                m_Queue.push_back({&probe, 1 << face, kRequestRenderFaces});
        }
        else
        {
            m_Queue.push_back({&probe, kAllFacesMask, kRequestRenderFaces});
        }
        // The queue runs first in, first out, so the blur starts only after every face queued
        // above has been drawn.
        m_Queue.push_back({&probe, kAllFacesMask, kRequestBlurFirstLevel});
        m_Queue.push_back({&probe, kAllFacesMask, kRequestBlurRestAndFinish});
        probe.renderPending = true;
    }
    probe.renderID = CurrentFrameCount();
    return probe.renderID;
}

bool ReflectionProbeManager::ProcessRenderRequests()
{
    // The requests are kept, and their probes stay pending, so the work goes on where it stopped
    // once real-time probes are on again.
    if (!RealtimeProbesEnabled())
        return false;
    bool finished = false;
    // A request may queue more (through the probes camera's scripts): run
    // the list as it was.
    std::vector<ReflectionProbeRenderRequest> immediate;
    immediate.swap(m_Immediate);
    for (const ReflectionProbeRenderRequest& request : immediate)
        ExecuteRequest(request);
    if (!m_Queue.empty())
    {
        // Copied before the pop, which destroys the front element. One queued step runs per call
        // for all probes together, so two probes rendered face by face need 16 calls.
        const ReflectionProbeRenderRequest request = m_Queue.front();
        m_Queue.pop_front();
        ExecuteRequest(request);
        finished = request.type == kRequestBlurRestAndFinish;
    }
    return finished;
}

RenderTexture* ReflectionProbeManager::CreateProbeTexture(const ReflectionProbe& probe) const
{
    RenderTexture* texture = NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
    if (texture == nullptr)
        return nullptr;
    const GfxDevice& device = GetGfxDevice();
    texture->SetHideFlags(kProbeObjectHideFlags);
    texture->SetName(probe.name.c_str());
    texture->SetWidth(probe.resolution);
    texture->SetHeight(probe.resolution);
    texture->SetDepthFormat(kDepthFormatNone);
    texture->SetDimension(probe.type == kReflectionProbeCube ? kCubeTextureDimension : k2DTextureDimension);
    texture->SetColorFormat(static_cast<RenderTextureFormat>(probe.hdr ? device.GetDefaultHDRRTFormat()
                                                                       : device.GetDefaultRTFormat()));
    // HDR textures are left without the flag, as are all textures outside linear colour space.
    texture->SetSRGB(IsLinearColorSpace() && !probe.hdr);
    texture->SetMipMap(GetDeviceCaps().shaderCapsLevel > 20);
    // Automatic mips are off because ConvolveProbe fills the lower levels with blurred images,
    // which plain downsampling would replace.
    texture->SetGenerateMips(false);
    // Comes last, since the settings above describe the surface to be made.
    texture->Create();
    return texture;
}

ReflectionProbeRenderData* ReflectionProbeManager::AcquireRenderData(ReflectionProbe& probe)
{
    // A render spread over frames gets the same record at each step, so later faces and the blur
    // find the earlier work.
    if (probe.renderData != nullptr)
        return probe.renderData;
    const Hash128 key = RenderDataKey(probe);
    ReflectionProbeRenderData* found = nullptr;
    for (std::unique_ptr<ReflectionProbeRenderData>& data : m_RenderData)
    {
        // A free record of the right shape is passed over if either texture has been destroyed
        // meanwhile, and a new record is made instead.
        if (data->free && data->key == key && ResolveRenderTexture(data->textures[0]) != nullptr &&
            ResolveRenderTexture(data->textures[1]) != nullptr)
        {
            found = data.get();
            break;
        }
    }
    if (found == nullptr)
    {
        auto made = std::make_unique<ReflectionProbeRenderData>();
        made->key = key;
        for (InstanceID& textureID : made->textures)
        {
            RenderTexture* texture = CreateProbeTexture(probe);
            // A failed creation leaves no ID. The record is still handed out, but RenderProbeFaces
            // draws nothing without the first texture, and the search above skips the record from
            // then on.
            textureID = texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
        }
        // Taken before the move. The pointer stays valid as the vector grows, because the vector
        // stores unique_ptrs and the records themselves do not move.
        found = made.get();
        m_RenderData.push_back(std::move(made));
    }
    found->free = false;
    probe.renderData = found;
    return found;
}

void ReflectionProbeManager::ReleaseRenderData(ReflectionProbe& probe)
{
    // The textures stay alive for the next probe with the same key; the manager's destructor frees
    // them.
    if (probe.renderData != nullptr)
        probe.renderData->free = true;
    probe.renderData = nullptr;
}

void ReflectionProbeManager::ExecuteRequest(const ReflectionProbeRenderRequest& request)
{
    ReflectionProbe& probe = *request.probe;
    if (AcquireRenderData(probe) == nullptr)
        return;
    switch (request.type)
    {
    case kRequestRenderFaces:
    {
        // One bounce: the probes seen in this render show the default
        // reflection, not each other.
        const bool singleBounce = ReflectionBounces() == 1;
        if (singleBounce)
        {
            // Must come before the draw, because SelectProbesForRenderer copies these handles for
            // the renderers seen in it. The index check leaves out probes that have no slot in the
            // array yet.
            for (ReflectionProbe* other : m_Probes)
            {
                if (other->type == kReflectionProbeCube && other->arrayIndex >= 0 &&
                    other->arrayIndex < static_cast<int>(m_CubeData.size()))
                    m_CubeData[other->arrayIndex].textureID = m_DefaultPair.probes[0].textureID;
            }
        }
        RenderProbeFaces(probe, request.faceMask);
        // Rebuilding puts each probe's own handle back. Without it, renderers would go on showing
        // the default in place of the probes.
        if (singleBounce)
            UpdateProbeArrays();
        break;
    }
    case kRequestBlurFirstLevel:
    case kRequestBlurRestAndFinish:
        ConvolveProbe(probe, request.type);
        if (request.type == kRequestBlurRestAndFinish)
            FinishProbe(probe);
        break;
    case kRequestFullRender:
        for (int bounce = ReflectionBounces(); bounce > 0; --bounce)
        {
            // FinishProbe released the record at the end of the previous round, so one is taken
            // again. It also refreshed the probe's entry in m_CubeData, which lets a later bounce
            // show the earlier result: two bounces mean draw, blur, finish, then the same again.
            AcquireRenderData(probe);
            RenderProbeFaces(probe, kAllFacesMask);
            ConvolveProbe(probe, kRequestBlurFirstLevel);
            ConvolveProbe(probe, kRequestBlurRestAndFinish);
            FinishProbe(probe);
        }
        break;
    default:
        break;
    }
}

void ReflectionProbeManager::RenderProbeFaces(ReflectionProbe& probe, int faceMask)
{
    ReflectionProbeRenderData* data = probe.renderData;
    RenderTexture* target = data != nullptr ? ResolveRenderTexture(data->textures[0]) : nullptr;
    if (target == nullptr)
        return;
    if (probe.type != kReflectionProbeCube)
    {
        RenderCardProbe(probe, *target);
        return;
    }
    if (s_CameraRender.renderToCubemap == nullptr)
    {
        ReportRenderUnavailable();
        return;
    }
    Camera* camera = GetProbesCamera();
    if (camera == nullptr)
        return;
    // The rotation is fixed to identity, so the faces line up with the world axes however the
    // probe is turned.
    if (auto* transform = camera->GetGameObjectPtr()->QueryComponent<Transform>())
        transform->SetPositionAndRotation(probe.position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    camera->SetOrthographic(false);
    camera->SetBackgroundColor(ProbeBackground(probe.backgroundColor));
    camera->SetNear(probe.nearClip);
    camera->SetFar(probe.farClip);
    camera->SetClearFlags(probe.clearFlags);
    camera->SetCullingMask(probe.cullingMask);
    // Faces are square. The card render leaves its own aspect on this shared camera, so it has to
    // be set each time.
    camera->SetAspect(1.0f);
    camera->SetOcclusionCulling(probe.occlusionCulling);

    // Both scopes last until the function returns, so they cover the draw below and then restore
    // the shadow distance and lower the count.
    const ScopedProbeShadowDistance shadowDistance(probe.shadowDistance);
    const ReflectionRenderScope renderScope;
    s_CameraRender.renderToCubemap(*camera, target, faceMask);
}

void ReflectionProbeManager::RenderCardProbe(ReflectionProbe& probe, RenderTexture& target)
{
    if (s_CameraRender.renderToTarget == nullptr)
    {
        ReportRenderUnavailable();
        return;
    }
    Camera* camera = GetProbesCamera();
    if (camera == nullptr)
        return;
    const Vector3f forward = RotateVectorByQuat(probe.rotation, Vector3f(0.0f, 0.0f, 1.0f));
    const Vector3f up = RotateVectorByQuat(probe.rotation, Vector3f(0.0f, 1.0f, 0.0f));
    Quaternionf look(0.0f, 0.0f, 0.0f, 1.0f);
    // The camera faces against the card's forward axis, with up reversed as well.
    QuaternionFromLookDirection(-forward, -up, look);
    // Moved out by the near distance so that, looking back, the near plane falls on the card
    // itself: with a near clip of 0.3 the camera sits 0.3 in front and drawing begins at the card.
    if (auto* transform = camera->GetGameObjectPtr()->QueryComponent<Transform>())
        transform->SetPositionAndRotation(probe.position + forward * probe.nearClip, look);
    // The same floor as for the card axes in UpdateProbeArrays. It keeps the aspect finite for a
    // flat card; a scale of 4 by 2 gives an aspect of 2.
    const float width = std::max(probe.scale.x, 0.01f);
    const float height = std::max(probe.scale.y, 0.01f);
    // The cube render uses the same camera in perspective, so the projection is set on every
    // render and not taken from the last one.
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(height);
    camera->SetAspect(width / height);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera->SetBackgroundColor(ProbeBackground(probe.backgroundColor));
    camera->SetNear(probe.nearClip);
    camera->SetFar(probe.farClip);
    camera->SetClearFlags(probe.clearFlags);
    camera->SetCullingMask(probe.cullingMask);
    camera->SetOcclusionCulling(probe.occlusionCulling);

    const ScopedProbeShadowDistance shadowDistance(probe.shadowDistance);
    const ReflectionRenderScope renderScope;
    camera->SetTargetTexture(&target);
    s_CameraRender.renderToTarget(*camera);
    // The target belongs to the cached record, so the camera must not keep it after the draw.
    camera->SetTargetTexture(nullptr);
}

void ReflectionProbeManager::ConvolveProbe(ReflectionProbe& probe, int type)
{
    ReflectionProbeRenderData* data = probe.renderData;
    RenderTexture* first = data != nullptr ? ResolveRenderTexture(data->textures[0]) : nullptr;
    RenderTexture* scratch = data != nullptr ? ResolveRenderTexture(data->textures[1]) : nullptr;
    // Only cubes have faces to blur.
    if (first == nullptr || first->GetDimension() != kCubeTextureDimension || first->GetStoredMipCount() <= 1)
        return;
    // The mip chain is split between two requests to spread the cost over frames: level 1 alone
    // here, then level 2 and those after it. A full render makes both calls in a row.
    if (type == kRequestBlurFirstLevel)
        CubemapConvolve(first, scratch, true, kAllFacesMask, 1, 1, false);
    else
        CubemapConvolve(first, scratch, true, kAllFacesMask, 2, -1, true);
}

void ReflectionProbeManager::FinishProbe(ReflectionProbe& probe)
{
    ReflectionProbeRenderData* data = probe.renderData;
    RenderTexture* result = data != nullptr ? ResolveRenderTexture(data->textures[0]) : nullptr;
    RenderTexture* destination = ResolveRenderTexture(probe.targetTexture);
    // The result goes to the caller's texture, so the probe's own one is freed. With the flag
    // cleared, GetProbeTexture gives the black cubemap for a real-time probe until a render
    // without a target fills a new texture.
    if (destination != nullptr)
    {
        DestroyTextureByID(probe.realtimeTexture);
        probe.realtimeTextureValid = false;
    }
    else
    {
        // The probe's texture is used again from one render to the next and made only when none is
        // found.
        destination = ResolveRenderTexture(probe.realtimeTexture);
        if (destination == nullptr)
        {
            destination = CreateProbeTexture(probe);
            probe.realtimeTexture = destination != nullptr ? destination->GetInstanceID() : kInstanceIDNone;
        }
        // Must be set before FillCubeEntry below, which asks GetProbeTexture and would otherwise
        // store the black cubemap.
        probe.realtimeTextureValid = destination != nullptr;
    }
    if (result != nullptr && destination != nullptr)
    {
        // Blending a cubemap with itself gives the same image, so for cubes this acts as a copy,
        // while flat card textures go through a plain blit.
        if (result->GetDimension() == kCubeTextureDimension)
            CubemapBlend(result, result, destination, 1.0f);
        else
            Blit(result, destination);
    }
    probe.renderPending = false;
    probe.renderID = CurrentFrameCount();
    // A card's arrayIndex counts in m_CardData, so the type is checked before it is used on the
    // cube arrays; a card's new texture is picked up by the next UpdateProbeArrays. The range
    // check covers a probe that left the list or has no slot yet.
    if (probe.type == kReflectionProbeCube && probe.arrayIndex >= 0 &&
        probe.arrayIndex < static_cast<int>(m_CubeData.size()))
        FillCubeEntry(probe, probe.arrayIndex);
    probe.needsUpdate = false;
    // Released last, because the copy above reads from the record's first texture and a free
    // record may be given to another probe.
    ReleaseRenderData(probe);
}
