// QualitySettings (global manager slot 11, class 47): the project's named
// graphics quality levels and the index of the level in force. The chosen
// index is kept in the player preferences under "OrvixGraphicsQuality" and
// overrides the stored one when the manager is loaded. Applying a level pushes
// its texture values to the texture subsystem (TextureSettingsInterface.h) and
// its LOD values to the LOD context; a change of anti-aliasing or vSync asks
// the screen manager for the resolution again. Every other consumer reads the
// current level on demand. Main thread only.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"

#include <string>
#include <vector>

// The preference key holding the chosen level.
inline constexpr const char* kGraphicsQualityPreferenceKey = "OrvixGraphicsQuality";

// One quality level; the defaults are those of the "Fastest" level.
struct QualitySetting
{
    std::string name = "Fastest";
    int pixelLightCount = 0;
    // 0 none, 1 hard only, 2 hard and soft.
    int shadows = 0;
    int shadowResolution = 0;
    int shadowProjection = 1;
    // 1, 2 or 4.
    int shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 2.0f;
    float shadowCascade2Split = 0.33333334f;
    Vector3f shadowCascade4Split = Vector3f(0.06666667f, 0.2f, 0.46666667f);
    // Bones per vertex: 1, 2 or 4.
    int blendWeights = 1;
    // Top mip levels left out of uploads.
    int textureQuality = 1;
    // 0 off, 2 forced on, other values per texture.
    int anisotropicTextures = 0;
    // Multisample count: 0, 2, 4 or 8.
    int antiAliasing = 0;
    // 0 paces by the target frame rate; n by the refresh rate divided by n.
    int vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int maximumLODLevel = 0;
    int particleRaycastBudget = 4;

    static const char* GetTypeString() { return "QualitySetting"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The LOD selection values a level drives. The LOD code owns the record and
// installs it while it exists; without it the level's LOD values go nowhere.
struct LODContext
{
    float lodBias = 1.0f;
    int maximumLODLevel = 0;
};
void SetLODContext(LODContext* context);
LODContext* GetLODContext();

class QualitySettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 47;
    enum
    {
        kFastest = 0,
        kFast,
        kSimple,
        kGood,
        kBeautiful,
        kFantastic,
        kDefaultLevelCount
    };

    // No levels (CheckConsistency or Reset gives some), stripped LOD level 0.
    QualitySettings(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }

    // The six default levels, current level 5 ("Fantastic"); the stripped
    // LOD level keeps its value.
    void Reset() override;
    // An empty list becomes one copy of "Good"; every field of every level
    // and the current index are brought into range.
    void CheckConsistency() override;
    // The stored preference (else the loaded index), clamped, becomes the
    // current level, which is applied. The preference is not written.
    void OnAfterLoad(int mode) override;
    ORVIX_DECLARE_OBJECT_TRANSFER

    // The level at the current index (a "Fastest" level while the list is
    // still empty, after a report).
    const QualitySetting& GetCurrentLevel() const;
    int GetCurrentIndex() const { return m_CurrentQuality; }
    // Clamps the index into the list, stores it in the preferences and
    // applies the level.
    void SetCurrentLevel(int index, bool applyExpensiveChanges);
    std::vector<std::string> GetLevelNames() const;
    float GetShadowDistance() const { return GetCurrentLevel().shadowDistance; }
    // max(0, distance) into the current level; nothing else is told.
    void WriteShadowDistance(float distance);
    // A different sample count is stored, snapped to 0, 2, 4 or 8, and the
    // resolution is requested again; an equal one does nothing.
    void ChangeAntiAliasing(int samples);
    // Pushes the current level's texture and LOD values out; with
    // applyExpensiveChanges, a change of anti-aliasing or vSync against the
    // level at index previous requests the resolution again.
    void ApplyCurrentLevel(int previous, bool applyExpensiveChanges);
    // Asks the screen manager to run the pending (else current) resolution
    // again at the next frame.
    void ReapplyResolution();

    // The six levels Fastest .. Fantastic.
    static void BuildDefaultLevels(dynamic_array<QualitySetting>& levels);

    // The stored fields, for loaders and tests; CheckConsistency is the
    // caller's.
    dynamic_array<QualitySetting>& GetLevels() { return m_QualitySettings; }
    const dynamic_array<QualitySetting>& GetLevels() const { return m_QualitySettings; }
    void SetCurrentIndexNoApply(int index) { m_CurrentQuality = index; }
    int GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
    void SetStrippedMaximumLODLevel(int level) { m_StrippedMaximumLODLevel = level; }

private:
    int ClampIndex(int index) const;
    QualitySetting& CurrentLevel();

    dynamic_array<QualitySetting> m_QualitySettings;
    int m_StrippedMaximumLODLevel = 0;
    int m_CurrentQuality = 0;
};

// Global manager slot 11; GetQualitySettings reports when it is empty.
QualitySettings* GetQualitySettings();
QualitySettings* GetQualitySettingsIfExists();
