// The engine classes this library implements: PlayerSettings (129),
// QualitySettings (47), BuildSettings (141) and OrvixAdsSettings (292), all
// global managers.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "Runtime/Services/Settings/OrvixAdsSettings.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Settings/QualitySettings.h"

namespace
{
// One instantiation per class gives the registry a plain function pointer of uniform signature,
// with the concrete type fixed at compile time.
template <class T> Object* ClassFactory(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}

template <class T> void RegisterManagerClass(const char* name)
{
    // The base goes first because the entry registered next names it as parent by class ID. Size,
    // ID and factory all come from T, so only the name string can disagree with the type.
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(T::kClassID, GlobalGameManager::kClassID, name, sizeof(T), &ClassFactory<T>,
                      false);
}

// The registration object takes a function without arguments, so each class needs a small wrapper
// that binds its type to its name. This name is also the class key of the conversions in
// PostInitPlayerSettings.
void RegisterPlayerSettingsClass()
{
    RegisterManagerClass<PlayerSettings>("PlayerSettings");
}

// Older data stores these fields under their former names. Registered once
// even when the classes are initialised again.
void PostInitPlayerSettings()
{
    const NameConversionTable* conversions = GetAllowedNameConversions();
    // One conversion stands as the marker for all six, so it has to stay in the list below;
    // without it a second initialisation would register everything again. This query takes the
    // current name before the old one, the reverse of RegisterAllowNameConversion. A null table
    // counts as nothing registered yet.
    if (conversions != nullptr &&
        conversions->IsAllowedOldName("PlayerSettings", "bundleIdentifier",
                                      "iPhoneBundleIdentifier"))
        return;
    // The old name comes first, then the current field name, which has to follow any renaming of
    // the field.
    RegisterAllowNameConversion("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterAllowNameConversion("PlayerSettings", "defaultWebScreenHeight",
                                "defaultScreenHeightWeb");
    RegisterAllowNameConversion("PlayerSettings", "iPhoneBundleIdentifier", "bundleIdentifier");
    RegisterAllowNameConversion("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterAllowNameConversion("PlayerSettings", "enableHWStatistics", "submitAnalytics");
    RegisterAllowNameConversion("PlayerSettings", "firstStreamedLevelWithResources",
                                "firstStreamedSceneWithResources");
}

// With a graphics device the default cursor can be made.
void GraphicsInitPlayerSettings()
{
    // Graphics may come up before any player settings exist; the cursor is then left alone.
    if (const PlayerSettings* settings = GetPlayerSettingsIfExists())
        settings->InstallDefaultCursor();
}

void RegisterQualitySettingsClass()
{
    RegisterManagerClass<QualitySettings>("QualitySettings");
}

void RegisterBuildSettingsClass()
{
    RegisterManagerClass<BuildSettings>("BuildSettings");
}

void RegisterOrvixAdsSettingsClass()
{
    RegisterManagerClass<OrvixAdsSettings>("OrvixAdsSettings");
}

// Constructing these objects during static initialisation hands over the class ID and its hooks.
// Only PlayerSettings has work after registration and at graphics start; the other classes pass
// null there.
const EngineClassRegistration s_PlayerSettings(PlayerSettings::kClassID,
                                               &RegisterPlayerSettingsClass,
                                               &PostInitPlayerSettings, &GraphicsInitPlayerSettings,
                                               nullptr);
const EngineClassRegistration s_QualitySettings(QualitySettings::kClassID,
                                                &RegisterQualitySettingsClass, nullptr, nullptr,
                                                nullptr);
const EngineClassRegistration s_BuildSettings(BuildSettings::kClassID, &RegisterBuildSettingsClass,
                                              nullptr, nullptr, nullptr);
const EngineClassRegistration s_OrvixAdsSettings(OrvixAdsSettings::kClassID,
                                                 &RegisterOrvixAdsSettingsClass, nullptr, nullptr,
                                                 nullptr);
} // namespace
