/*
 * Keeps the project-wide player configuration: gives it defaults, loads and stores it, and brings
 * it into range. TransferFields is the single walk over the fields for all transfer kinds, so the
 * order of its lines is the stored layout. Reset, CheckConsistency and OnAfterLoad work on the
 * fields inherited from PlayerSettingsFields, and OnAfterLoad ends by handing the default cursor
 * on when a graphics device is present. Questions about that device go through one file-level
 * table of function pointers, which SetGraphicsQueries replaces as a whole.
 */
#include "Runtime/Services/Settings/PlayerSettings.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/CursorRecord.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Services/Settings/Internal/SettingsAccess.h"

#include <algorithm>
#include <utility>

namespace
{
// Texture and its subclasses; the class itself lives above this library.

constinit GraphicsQueries s_GraphicsQueries{};

bool IsGfxDevicePresent()
{
    // The null test has to come first: the table starts with null pointers, and an unset query
    // counts as "no device".
    return s_GraphicsQueries.isDevicePresent != nullptr && s_GraphicsQueries.isDevicePresent();
}

// Stored values of an older numbering: 2 is now 0 and 1 is now 6. Applied
// after every transfer of the field, the writing ones included.
void ConvertTargetResolution(int& value)
{
    // The else keeps this to one step per call. Other values pass unchanged, 0 and 6 among them,
    // so running it again on a converted value changes nothing. That matters because the same
    // object can go through several transfers.
    if (value == 2)
        value = 0;
    else if (value == 1)
        value = 6;
}
} // namespace

void SetGraphicsQueries(const GraphicsQueries& queries)
{
    // Copies the whole table, so a query left null in the argument also switches off one that was
    // installed before.
    s_GraphicsQueries = queries;
}

template <class TransferFunction> void AspectRatios::Transfer(TransferFunction& transfer)
{
    // The stored names are the ratio labels, not the member names. There is no Align in here: the
    // five flags are padded by the Align that TransferFields calls right after
    // m_SupportedAspectRatios.
    transfer.Transfer(ratio4x3, "4:3");
    transfer.Transfer(ratio5x4, "5:4");
    transfer.Transfer(ratio16x10, "16:10");
    transfer.Transfer(ratio16x9, "16:9");
    transfer.Transfer(others, "Others");
}

// The member initialisers of PlayerSettingsFields have already filled both bundle strings when the
// body runs, so the two clears are what makes a new object start with them empty.
PlayerSettings::PlayerSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    // A new manager has empty strings; Reset gives the two bundle defaults.
    bundleIdentifier.clear();
    bundleVersion.clear();
}

void PlayerSettings::Reset()
{
    GlobalGameManager::Reset();
    // Strings, references and lists keep their values.
    PlayerSettingsFields defaults;
    // Each swap parks a value to be kept inside the fresh defaults, and the assignment at the end
    // brings it back. A field without a swap falls back to its initialiser: runInBackground set to
    // true returns to false, while companyName survives. The bundle strings are left out on
    // purpose of that rule and become "com.Company.ProductName" and "1.0". A new field that must
    // survive Reset needs its own swap here.
    std::swap(defaults.companyName, companyName);
    std::swap(defaults.productName, productName);
    std::swap(defaults.defaultCursor, defaultCursor);
    std::swap(defaults.ps3SplashScreen, ps3SplashScreen);
    std::swap(defaults.preloadedAssets, preloadedAssets);
    std::swap(defaults.cloudProjectId, cloudProjectId);
    std::swap(defaults.projectName, projectName);
    std::swap(defaults.organizationId, organizationId);
    // The cast limits the assignment to the fields base, so m_AbsoluteURL and the state of
    // GlobalGameManager stay untouched.
    static_cast<PlayerSettingsFields&>(*this) = std::move(defaults);
}

void PlayerSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Out-of-range values move to the nearest end instead of back to the default: a rendering path
    // of 5 becomes 3, and -1 becomes 0 rather than 1.
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 3);
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
}

void PlayerSettings::OnAfterLoad(int mode)
{
    GlobalGameManager::OnAfterLoad(mode);
    // The device is queried only for these two modes. When there is none, nothing is installed
    // here, but InstallDefaultCursor is public and can be called later.
    if ((mode == 1 || mode == 2) && IsGfxDevicePresent())
        InstallDefaultCursor();
}

void PlayerSettings::InstallDefaultCursor() const
{
    // The reference holds just an instance ID, so the object behind it is looked up at the time of
    // the call and its class has to be tested at run time. An object that is not a texture is
    // handled like a missing one.
    Object* texture = DereferencePPtr(defaultCursor.instanceID);
    if (texture != nullptr && !texture->IsDerivedFrom(kTextureClassID))
        texture = nullptr;
    // Reached with a null texture too: a missing or wrongly typed cursor is passed on as null
    // together with the hotspot, not skipped.
    SetDefaultCursorRecord(texture, cursorHotspot.x, cursorHotspot.y);
}

bool PlayerSettings::IsRotationAllowed(int orientation) const
{
    // These are the first four values of defaultScreenOrientation. Its fifth, 4 for auto-rotation,
    // is no single direction, so passing it lands in the default case, which reports and returns
    // false.
    switch (orientation)
    {
    case 0:
        return allowedAutorotateToPortrait;
    case 1:
        return allowedAutorotateToPortraitUpsideDown;
    case 2:
        return allowedAutorotateToLandscapeRight;
    case 3:
        return allowedAutorotateToLandscapeLeft;
    default:
        ReportLogMessage("orientation out of range", 0, "", __LINE__, kLogModeError, 0);
        return false;
    }
}

int PlayerSettings::GetColorSpaceForDevice() const
{
    // A query that is not installed counts as "not capable". The stored colour space is left
    // alone, so a setting of 1 answers 0 now and 1 once a capable device has installed its
    // queries.
    const bool capable = s_GraphicsQueries.hasColorSpaceCapability != nullptr &&
                         s_GraphicsQueries.hasColorSpaceCapability();
    return capable ? m_ActiveColorSpace : 0;
}

template <class TransferFunction> void PlayerSettings::TransferFields(TransferFunction& transfer)
{
    // For data read without conversion, the sequence of calls is the layout, the Align calls
    // included. Moving, adding or dropping one shifts whatever follows it.
    transfer.SetVersion(7);
    transfer.Transfer(androidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(targetResolution, "targetResolution");
    ConvertTargetResolution(targetResolution);
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot");
    transfer.Align();
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_MobileRenderingPath, "m_MobileRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Transfer(m_Stereoscopic3D, "m_Stereoscopic3D");
    // Closes the run of three flags. The two activity indicator fields that follow are integers
    // with a default of -1, although they read like switches.
    transfer.Align();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading,
                      "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown,
                      "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    // Eighteen flags run from here without a break and share the one Align after
    // visibleInBackground.
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    // This name and the next contain spaces and differ from their members; data that is matched by
    // name needs them exactly so.
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Align();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Align();
    transfer.Transfer(ps3SplashScreen, "ps3SplashScreen");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Align();
    transfer.Transfer(bundleIdentifier, "bundleIdentifier");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroEnableIndependentInputSource, "metroEnableIndependentInputSource");
    transfer.Transfer(metroEnableLowLatencyPresentationAPI, "metroEnableLowLatencyPresentationAPI");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Align();
    transfer.Transfer(virtualRealitySupported, "virtualRealitySupported");
    transfer.Align();
    // The position is already aligned by the call above, so this one pads nothing further.
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Transfer(projectName, "projectName");
    transfer.Transfer(organizationId, "organizationId");
    transfer.Transfer(cloudEnabled, "cloudEnabled");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(PlayerSettings, GlobalGameManager)

PlayerSettings* GetPlayerSettings()
{
    return GetSettingsManagerOrReport<PlayerSettings>(kManagerPlayerSettings, "player settings");
}

PlayerSettings* GetPlayerSettingsIfExists()
{
    // Same slot as the accessor above, looked up without a descriptive label. The result is null
    // for an empty slot, so callers must test it.
    return GetGlobalManagerAs<PlayerSettings>(kManagerPlayerSettings);
}
