/*
 * Keeps the list of quality levels and the index of the current one, and pushes that level's
 * values to the texture settings, the LOD context and the screen. Levels come from Reset, which
 * builds six defaults, or from a transfer, which also upgrades older layouts. CheckConsistency
 * then repairs the values and makes sure that at least one level exists, which OnAfterLoad relies
 * on when it picks the index and applies the level. At run time SetCurrentLevel changes the index,
 * stores it as a preference and applies the level again. The LOD context and the texture interface
 * are pointers installed from outside, and a null one is skipped.
 */
#include "Runtime/Services/Settings/QualitySettings.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Services/Prefs/PlayerPrefs.h"
#include "Runtime/Services/Settings/Internal/SettingsAccess.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Services/Settings/TextureSettingsInterface.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
// The flag stored trees carry on the quality fields.
constexpr TransferMetaFlags kQualityFieldMetaFlags = 0x800;

// Used both as the names of the default levels and as the field names of the old layout that
// stored six separate levels, so changing a string also breaks reading that data. The order must
// match the rows in BuildDefaultLevels.
constexpr const char* kDefaultLevelNames[QualitySettings::kDefaultLevelCount] = {
    "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};

// Both pointers are borrowed: nothing here deletes them, so whoever installs an object must keep
// it alive or install null before it goes away.
constinit LODContext* s_LODContext = nullptr;
constinit TextureSettingsInterface* s_TextureSettings = nullptr;

// Multisample counts the devices take.
int SnapAntiAliasing(int samples)
{
    // Rounds down to a count of 0, 2, 4 or 8: 3 gives 2, 6 gives 4 and 16 gives 8. A single sample
    // and negative counts both mean off, stored as 0.
    if (samples <= 1)
        return 0;
    if (samples <= 3)
        return 2;
    if (samples <= 7)
        return 4;
    return 8;
}

// Clamped into [1, 4], and 3 (not a supported count) becomes 2.
int ClampOneTwoOrFour(int value)
{
    value = std::clamp(value, 1, 4);
    return value == 3 ? 2 : value;
}

// Repairs a level in place and never rejects it. Fields not listed here, such as the name and the
// cascade splits, keep what was loaded.
void CheckLevelConsistency(QualitySetting& level)
{
    level.pixelLightCount = std::max(0, level.pixelLightCount);
    level.shadows = std::clamp(level.shadows, 0, 2);
    level.shadowResolution = std::clamp(level.shadowResolution, 0, 3);
    level.shadowProjection = std::clamp(level.shadowProjection, 0, 1);
    // For example, 0 becomes 1, 3 becomes 2 and 8 becomes 4; the blend weights below follow the
    // same rule.
    level.shadowCascades = ClampOneTwoOrFour(level.shadowCascades);
    level.antiAliasing = SnapAntiAliasing(level.antiAliasing);
    if (level.shadowDistance < 0.0f)
        level.shadowDistance = 0.0f;
    if (level.shadowNearPlaneOffset < 0.0f)
        level.shadowNearPlaneOffset = 0.0f;
    level.blendWeights = ClampOneTwoOrFour(level.blendWeights);
    level.textureQuality = std::clamp(level.textureQuality, 0, 10);
    level.anisotropicTextures = std::clamp(level.anisotropicTextures, 0, 3);
    level.vSyncCount = std::clamp(level.vSyncCount, 0, 2);
    // Also turns a NaN into 0.
    if (!(level.lodBias > 0.0f))
        level.lodBias = 0.0f;
    level.maximumLODLevel = std::clamp(level.maximumLODLevel, 0, 7);
}

const QualitySetting& FallbackLevel()
{
    // Callers receive a reference, so the object has to outlive the call. It is built on first use
    // with the member defaults of QualitySetting.
    static const QualitySetting s_Fastest;
    return s_Fastest;
}
} // namespace

void SetLODContext(LODContext* context)
{
    // Installing a context does not fill it; it receives the LOD values the next time
    // ApplyCurrentLevel runs.
    s_LODContext = context;
}

LODContext* GetLODContext()
{
    return s_LODContext;
}

void SetTextureSettingsInterface(TextureSettingsInterface* textureSettings)
{
    s_TextureSettings = textureSettings;
}

TextureSettingsInterface* GetTextureSettingsInterface()
{
    return s_TextureSettings;
}

template <class TransferFunction> void QualitySetting::Transfer(TransferFunction& transfer)
{
    // This version belongs to a single level and is counted apart from the version of the whole
    // settings object in TransferFields.
    transfer.SetVersion(2);
    transfer.Transfer(name, "name", kQualityFieldMetaFlags);
    transfer.Transfer(pixelLightCount, "pixelLightCount", kQualityFieldMetaFlags);
    transfer.Transfer(shadows, "shadows", kQualityFieldMetaFlags);
    transfer.Transfer(shadowResolution, "shadowResolution", kQualityFieldMetaFlags);
    transfer.Transfer(shadowProjection, "shadowProjection", kQualityFieldMetaFlags);
    transfer.Transfer(shadowCascades, "shadowCascades", kQualityFieldMetaFlags);
    transfer.Transfer(shadowDistance, "shadowDistance", kQualityFieldMetaFlags);
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset", kQualityFieldMetaFlags);
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", kQualityFieldMetaFlags);
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kQualityFieldMetaFlags);
    transfer.Transfer(blendWeights, "blendWeights", kQualityFieldMetaFlags);
    transfer.Transfer(textureQuality, "textureQuality", kQualityFieldMetaFlags);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kQualityFieldMetaFlags);
    transfer.Transfer(antiAliasing, "antiAliasing", kQualityFieldMetaFlags);
    transfer.Transfer(softParticles, "softParticles", kQualityFieldMetaFlags);
    transfer.Transfer(softVegetation, "softVegetation", kQualityFieldMetaFlags | 1);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes", kQualityFieldMetaFlags);
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition",
                      kQualityFieldMetaFlags);
    transfer.Align();
    // Compiled for the converting reader alone; the other transfer kinds drop the block and see
    // just the current layout.
    if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
    {
        // Version 1 had a vertical-sync switch instead of a divider. A level
        // stored without it keeps the divider it has.
        if (transfer.IsOldVersion(1))
        {
            bool syncToVBL = false;
            transfer.Transfer(syncToVBL, "syncToVBL");
            // A stored true becomes a divider of 1 and false becomes 0. Without this test, a level
            // lacking the switch would have its divider overwritten by the local false.
            if (transfer.DidReadLastField())
                vSyncCount = syncToVBL ? 1 : 0;
        }
    }
    // Stored after the booleans although it precedes them in memory.
    transfer.Transfer(vSyncCount, "vSyncCount", kQualityFieldMetaFlags);
    transfer.Transfer(lodBias, "lodBias", kQualityFieldMetaFlags);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kQualityFieldMetaFlags);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kQualityFieldMetaFlags);
    transfer.Align();
}

// The template body is visible in this file only, so these lines provide the versions other files
// link against. A new transfer kind used on a level elsewhere needs a line here.
template void QualitySetting::Transfer(BinaryWriter&);
template void QualitySetting::Transfer(BinaryReader&);
template void QualitySetting::Transfer(PPtrRemapper&);
template void QualitySetting::Transfer(TypeTreeGenerator&);
template void QualitySetting::Transfer(SwappedBinaryReader&);
template void QualitySetting::Transfer(ConvertingReader&);

// The list starts empty. Until Reset, a load or CheckConsistency adds a level, GetCurrentLevel has
// nothing but the fallback to return.
QualitySettings::QualitySettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QualitySettings(label)
{
}

void QualitySettings::BuildDefaultLevels(dynamic_array<QualitySetting>& levels)
{
    struct Row
    {
        // The rows below fill these members by position. Most neighbours share a type, so
        // reordering members without reordering the columns would still compile and quietly mix up
        // values.
        int pixelLightCount, shadows, shadowResolution, shadowCascades;
        float shadowDistance;
        int blendWeights, textureQuality, anisotropicTextures, antiAliasing, vSyncCount;
        bool softParticles, softVegetation, realtimeReflectionProbes, billboards;
        float lodBias;
        int particleRaycastBudget;
    };
    // Read across, the fourth row ("Good") means 2 pixel lights, shadows 2, shadow resolution 1, 2
    // cascades, distance 40, 2 blend weights, texture quality 0, anisotropic mode 1, no
    // antialiasing and a vSyncCount of 1, then the four switches, LOD bias 1.0 and a raycast
    // budget of 256.
    static constexpr Row kRows[kDefaultLevelCount] = {
        {0, 0, 0, 1, 15.0f, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
        {0, 0, 0, 1, 20.0f, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
        {1, 1, 0, 1, 20.0f, 2, 0, 1, 0, 0, false, false, false, false, 0.7f, 64},
        {2, 2, 1, 2, 40.0f, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
        {3, 2, 2, 2, 70.0f, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
        {4, 2, 2, 4, 150.0f, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
    };
    // Callers may pass a list that is already filled; the defaults replace its content instead of
    // being appended.
    levels.clear();
    for (int i = 0; i < kDefaultLevelCount; ++i)
    {
        const Row& row = kRows[i];
        // A fresh level for each row: fields without a column, such as shadowProjection and
        // maximumLODLevel, keep their member defaults.
        QualitySetting level;
        level.name = kDefaultLevelNames[i];
        level.pixelLightCount = row.pixelLightCount;
        level.shadows = row.shadows;
        level.shadowResolution = row.shadowResolution;
        level.shadowCascades = row.shadowCascades;
        level.shadowDistance = row.shadowDistance;
        level.blendWeights = row.blendWeights;
        level.textureQuality = row.textureQuality;
        level.anisotropicTextures = row.anisotropicTextures;
        level.antiAliasing = row.antiAliasing;
        level.vSyncCount = row.vSyncCount;
        level.softParticles = row.softParticles;
        level.softVegetation = row.softVegetation;
        level.realtimeReflectionProbes = row.realtimeReflectionProbes;
        level.billboardsFaceCameraPosition = row.billboards;
        level.lodBias = row.lodBias;
        level.particleRaycastBudget = row.particleRaycastBudget;
        levels.push_back(level);
    }
}

void QualitySettings::Reset()
{
    GlobalGameManager::Reset();
    BuildDefaultLevels(m_QualitySettings);
    // Only the index changes here. The stored preference is not written and the level is not
    // applied.
    m_CurrentQuality = kFantastic;
}

void QualitySettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    if (m_QualitySettings.empty())
    {
        dynamic_array<QualitySetting> defaults(kMemTempAlloc);
        BuildDefaultLevels(defaults);
        // An empty list gets the single "Good" level, not all six. It is copied out of the
        // temporary list, and the clamp at the end then brings the index to 0.
        m_QualitySettings.push_back(defaults[kGood]);
    }
    for (QualitySetting& level : m_QualitySettings)
        CheckLevelConsistency(level);
    // Has to follow the repair of the list, because the valid range depends on its size.
    m_CurrentQuality = ClampIndex(m_CurrentQuality);
}

void QualitySettings::OnAfterLoad(int mode)
{
    GlobalGameManager::OnAfterLoad(mode);
    // The stored preference overrides the loaded index.
    m_CurrentQuality =
        ClampIndex(PlayerPrefs::GetInt(kGraphicsQualityPreferenceKey, m_CurrentQuality));
    // A previous index of -1 means there is no level to compare with, so a load never requests the
    // resolution again. The preference read above takes the loaded index as its default and is
    // clamped: a stored 5 with three levels selects 2.
    ApplyCurrentLevel(-1, false);
}

int QualitySettings::ClampIndex(int index) const
{
    // The size is made signed before the subtraction, so an empty list gives -1 and the outer max
    // turns that into 0. With six levels, 9 becomes 5 and -2 becomes 0. As 0 is no valid index
    // into an empty list, callers must rule that case out themselves.
    const int last = static_cast<int>(m_QualitySettings.size()) - 1;
    return std::max(0, std::min(index, last));
}

const QualitySetting& QualitySettings::GetCurrentLevel() const
{
    ORVIX_CHECK(!m_QualitySettings.empty(), FallbackLevel(),
                "QualitySettings has no levels before its consistency check");
    // Clamped again on reading, since a transfer stores the index as it finds it and
    // CheckConsistency may not have run yet.
    return m_QualitySettings[static_cast<std::size_t>(ClampIndex(m_CurrentQuality))];
}

QualitySetting& QualitySettings::CurrentLevel()
{
    // Has no test for an empty list, unlike GetCurrentLevel. Callers must check first, as
    // WriteShadowDistance and ChangeAntiAliasing do.
    return m_QualitySettings[static_cast<std::size_t>(ClampIndex(m_CurrentQuality))];
}

void QualitySettings::SetCurrentLevel(int index, bool applyExpensiveChanges)
{
    // Saved before the index changes, because ApplyCurrentLevel needs the old level to tell
    // whether the screen is affected.
    const int previous = m_CurrentQuality;
    m_CurrentQuality = ClampIndex(index);
    // Stores the clamped index, not the requested one. OnAfterLoad reads it back, so the choice
    // outlasts the loaded default.
    PlayerPrefs::SetInt(kGraphicsQualityPreferenceKey, m_CurrentQuality);
    ApplyCurrentLevel(previous, applyExpensiveChanges);
}

std::vector<std::string> QualitySettings::GetLevelNames() const
{
    // The names are copies in level order, so a position in the result is an index SetCurrentLevel
    // accepts.
    std::vector<std::string> names;
    names.reserve(m_QualitySettings.size());
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

void QualitySettings::WriteShadowDistance(float distance)
{
    ORVIX_CHECK_VOID(!m_QualitySettings.empty(), "QualitySettings has no levels");
    // Negative distances become 0. With 0 as the first argument, a NaN gives 0 as well, because
    // the comparison is false.
    CurrentLevel().shadowDistance = std::max(0.0f, distance);
}

void QualitySettings::ChangeAntiAliasing(int samples)
{
    ORVIX_CHECK_VOID(!m_QualitySettings.empty(), "QualitySettings has no levels");
    QualitySetting& level = CurrentLevel();
    if (level.antiAliasing == samples)
        return;
    level.antiAliasing = samples;
    // Snaps the count just stored, so a request for 5 ends up as 4 before the screen is asked. The
    // list is known not to be empty, so no level is added and the reference stays valid.
    CheckConsistency();
    ReapplyResolution();
}

void QualitySettings::ApplyCurrentLevel(int previous, bool applyExpensiveChanges)
{
    const QualitySetting& level = GetCurrentLevel();
    if (TextureSettingsInterface* textures = GetTextureSettingsInterface())
    {
        textures->SetGlobalAnisotropicMode(level.anisotropicTextures);
        textures->SetTextureMipSkipLimit(level.textureQuality, true);
    }
    // The player is always playing: the stripped level is a floor.
    const int maximumLODLevel = std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel);
    // The larger of the two levels wins: a level asking for 0 with a stripped level of 2 gives 2.
    if (LODContext* lod = GetLODContext())
    {
        lod->lodBias = level.lodBias;
        lod->maximumLODLevel = maximumLODLevel;
    }
    // The cheap settings above are applied in any case. The comparison below also needs a previous
    // index that still points into the list.
    if (!applyExpensiveChanges || previous < 0 ||
        previous >= static_cast<int>(m_QualitySettings.size()))
        return;
    const QualitySetting& before = m_QualitySettings[static_cast<std::size_t>(previous)];
    // Among the defaults, going from "Simple" to "Good" changes vSyncCount from 0 to 1 and
    // requests the resolution again, while "Beautiful" to "Fantastic" has 2 samples and a divider
    // of 1 on both sides and does not.
    if (before.antiAliasing != level.antiAliasing || before.vSyncCount != level.vSyncCount)
        ReapplyResolution();
}

void QualitySettings::ReapplyResolution()
{
    // Without a screen there is no surface to rebuild.
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return;
    // A pending request wins over the current state, value by value. Otherwise a size asked for
    // but not yet in effect would be replaced by the old one.
    const int width = screen->GetRequestedWidth() != ScreenManager::kNotRequested
                          ? screen->GetRequestedWidth()
                          : screen->GetWidth();
    const int height = screen->GetRequestedHeight() != ScreenManager::kNotRequested
                           ? screen->GetRequestedHeight()
                           : screen->GetHeight();
    // The request is a number, not a bool: 1 means full screen, and any other requested value
    // means windowed.
    const bool fullScreen = screen->GetRequestedFullScreen() != ScreenManager::kNotRequested
                                ? screen->GetRequestedFullScreen() == 1
                                : screen->IsFullScreen();
    const int refreshRate = screen->GetRequestedRefreshRate() != ScreenManager::kNotRequested
                                ? screen->GetRequestedRefreshRate()
                                : screen->CurrentDisplayMode().refreshRate;
    screen->RequestResolution(width, height, fullScreen, refreshRate);
}

template <class TransferFunction> void QualitySettings::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(5);
    // Read as stored, without a range check; CheckConsistency clamps it once the levels are known.
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kQualityFieldMetaFlags);
    if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
    {
        if (transfer.IsOldVersion(3))
        {
            // The six levels were stored as six fields named after them.
            dynamic_array<QualitySetting> levels(GetMemoryLabel());
            // Starting from the defaults lets a field the old data lacks keep the value of its own
            // level: "Simple" keeps an LOD bias of 0.7, for instance.
            BuildDefaultLevels(levels);
            for (int i = 0; i < kDefaultLevelCount; ++i)
                transfer.Transfer(levels[static_cast<std::size_t>(i)], kDefaultLevelNames[i]);
            if (transfer.IsOldVersion(2))
            {
                for (QualitySetting& level : levels)
                    level.shadowProjection = 0;
            }
            m_QualitySettings.swap(levels);
        }
        else
        {
            // Read into fresh levels, so that a field the stored layout lacks
            // keeps a new level's default rather than whatever level held
            // that index.
            dynamic_array<QualitySetting> levels(GetMemoryLabel());
            transfer.Transfer(levels, "m_QualitySettings", kQualityFieldMetaFlags);
            // If the data has no such list, the levels already held stay as they are.
            if (transfer.DidReadLastField())
                m_QualitySettings.swap(levels);
        }
        if (transfer.IsOldVersion(4))
        {
            // Per-platform defaults: the mobile one becomes the current level.
            int mobileQuality = kSimple;
            // When the field is absent, the local value stands and "Simple" becomes current.
            // Either way the index read at the top is replaced.
            transfer.Transfer(mobileQuality, "m_DefaultMobileQuality");
            m_CurrentQuality = mobileQuality;
            // Names are given by position, which only fits a list of exactly six levels; a list of
            // another length keeps the names it was read with.
            if (m_QualitySettings.size() == kDefaultLevelCount)
            {
                for (int i = 0; i < kDefaultLevelCount; ++i)
                    m_QualitySettings[static_cast<std::size_t>(i)].name = kDefaultLevelNames[i];
            }
        }
    }
    else
    {
        // The other transfer kinds work on the member list directly, with no upgrade steps.
        transfer.Transfer(m_QualitySettings, "m_QualitySettings", kQualityFieldMetaFlags);
    }
    // Belongs to the whole object, not to one level: ApplyCurrentLevel uses it as the lower limit
    // for whichever level is current.
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(QualitySettings, GlobalGameManager)

QualitySettings* GetQualitySettings()
{
    return GetSettingsManagerOrReport<QualitySettings>(kManagerQualitySettings, "quality settings");
}

QualitySettings* GetQualitySettingsIfExists()
{
    return GetGlobalManagerAs<QualitySettings>(kManagerQualitySettings);
}
