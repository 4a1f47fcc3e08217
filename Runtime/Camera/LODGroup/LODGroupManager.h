// Level-of-detail selection: per camera and frame, which levels of each LOD
// group are visible (a bit mask per group) and how far a cross-fade between
// two levels has got. Culling keeps a renderer when its own level bits meet
// its group's mask; the fade reaches the renderer through ComputeLODFade.
// Main thread, except ComputeLODFade (any thread, on arrays it is handed).
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Services/Settings/QualitySettings.h"

#include <cstdint>

enum
{
    kMaximumLODLevels = 8,
};

// How a level fades into the next, one word read as a float or as bits: a
// positive float is a band width; these bit patterns select the other modes;
// anything else means no fade.
enum : std::uint32_t
{
    kLODFadePercentage = 0x80000000u,
    kLODFadeAnimated = 0x80000001u,
    // Animated, starting from the finer level.
    kLODFadeAnimatedFromFiner = 0x80000003u,
};

struct LODGroupRecord
{
    Vector3f worldReferencePoint;
    // Where level 0's percentage fade starts.
    float level0StartDistance = 0.0f;
    // Squared and already scaled.
    float cullingDistance = 0.0f;
    std::int32_t levelCount = 0;
    float switchingDistances[kMaximumLODLevels] = {};
    std::uint32_t fadeSettings[kMaximumLODLevels] = {};
    // 0: none.
    std::uint32_t forcedLevelMask = 0;
};

// What a camera measures its groups with.
struct LODCameraParameters
{
    bool isOrthographic = false;
    Vector3f position;
    // Vertical, degrees.
    float fieldOfView = 60.0f;
    float orthoSize = 5.0f;
};

// One camera's results, indexed by group.
struct LODCameraResults
{
    const std::uint8_t* masks = nullptr;
    const float* fades = nullptr;
    std::int32_t count = 0;
};

class LODGroupManager
{
public:
    LODGroupManager();
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    // The camera's masks and fades, recomputed when its record is older than
    // a millisecond (several renders in a frame share them). camera is only
    // an identity.
    LODCameraResults PrepareCamera(const LODCameraParameters& parameters, const void* camera, float deltaTime);
    // Drops the records of cameras not prepared for the cross-fade time.
    void DropStaleCameras();
    void RemoveCamera(const void* camera);

    // Entry 0 is reserved; groups start at 1.
    dynamic_array<LODGroupRecord>& GetGroups() { return m_Groups; }
    float GetLODBias() const { return m_Quality.lodBias; }
    int GetMaximumLODLevel() const { return m_Quality.maximumLODLevel; }
    void SetLODBias(float bias) { m_Quality.lodBias = bias; }
    void SetMaximumLODLevel(int level) { m_Quality.maximumLODLevel = level; }
    float GetCrossFadeTime() const { return m_CrossFadeTime; }
    // The manager's position among the LOD data sources.
    std::uint32_t GetDataSourceIndex() const { return m_DataSourceIndex; }
    int GetCameraRecordCount() const { return static_cast<int>(m_Cameras.size()); }

private:
    struct CameraRecord;
    void Recompute(CameraRecord& record, const LODCameraParameters& parameters, float deltaTime);

    std::uint32_t m_DataSourceIndex;
    dynamic_array<LODGroupRecord> m_Groups;
    // Written by the quality level being applied.
    LODContext m_Quality;
    float m_CrossFadeTime = 0.5f;
    dynamic_array<CameraRecord*> m_Cameras;
};

// Null before start-up and after shut-down.
LODGroupManager* GetLODGroupManager();

// One entry per allocated data-source index, the manager at 0; no other
// module serves LOD data here, so skipExtra changes nothing.
void CollectLODDataSources(const void* camera, dynamic_array<LODGroupManager*>& sources, bool skipExtra);

// The fade a renderer hands its shaders: 0 outside every group, minus a
// percentage fade, else kept off the exact middle and ends.
float ComputeLODFade(int groupIndex, std::uint32_t rendererMask, const std::uint8_t* masks, const float* fades);
