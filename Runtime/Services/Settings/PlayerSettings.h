// PlayerSettings (global manager slot 0, class 129): the project-wide player
// configuration loaded from the main data file before any other manager:
// names, bundle identity, default screen size and orientation, allowed
// auto-rotation, rendering paths and colour space, the default cursor, audio
// start-up choices, switches for many target platforms (stored and carried,
// read by nothing here) and the preloaded assets. Readers take the fields on
// demand from GetPlayerSettings(). Main thread.
//
// The fields carry their serialized names, which the rest of the engine
// reads by.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>
#include <string>

// A stored reference to a Texture2D: the texture class lives above this
// library, so the reference keeps the instance ID and the serialized type
// name only.
struct Texture2DReference
{
    InstanceID instanceID = kInstanceIDNone;

    static const char* GetTypeString() { return "PPtr<Texture2D>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

struct AspectRatios
{
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;
    bool others = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The serialized fields with the values Reset gives them.
struct PlayerSettingsFields
{
    bool androidProfiler = false;
    // 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape
    // left, 4 auto-rotation.
    int defaultScreenOrientation = 4;
    int targetDevice = 2;
    int targetResolution = 0;
    bool useOnDemandResources = false;
    int accelerometerFrequency = 60;
    std::string companyName;
    std::string productName;
    Texture2DReference defaultCursor;
    Vector2f cursorHotspot;
    int defaultScreenWidth = 1024;
    int defaultScreenHeight = 768;
    int defaultScreenWidthWeb = 960;
    int defaultScreenHeightWeb = 600;
    int m_RenderingPath = 1;
    int m_MobileRenderingPath = 1;
    int m_ActiveColorSpace = 0;
    bool m_MTRendering = true;
    bool m_MobileMTRendering = false;
    bool m_Stereoscopic3D = false;
    int iosShowActivityIndicatorOnLoading = -1;
    int androidShowActivityIndicatorOnLoading = -1;
    int iosAppInBackgroundBehavior = 0;
    int displayResolutionDialog = 1;
    bool iosAllowHTTPDownload = true;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = true;
    bool disableDepthAndStencilBuffers = false;
    bool defaultIsFullScreen = true;
    bool defaultIsNativeResolution = true;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool overrideIPodMusic = false;      // "Override IPod Music"
    bool prepareIOSForRecording = false; // "Prepare IOS For Recording"
    bool submitAnalytics = true;
    bool usePlayerLog = true;
    bool bakeCollisionMeshes = false;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    bool gpuSkinning = false;
    bool xboxPIXTextureCapture = false;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    bool xboxEnableFitness = false;
    bool visibleInBackground = false;
    int macFullscreenMode = 2;
    int d3d9FullscreenMode = 1;
    int d3d11FullscreenMode = 1;
    std::uint32_t xboxSpeechDB = 0;
    bool xboxEnableHeadOrientation = false;
    bool xboxEnableGuest = false;
    bool n3dsDisableStereoscopicView = false;
    bool n3dsEnableSharedListOpt = true;
    bool n3dsEnableVSync = false;
    int xboxOneResolution = 0;
    Texture2DReference ps3SplashScreen;
    int videoMemoryForVertexBuffers = 0;
    int psp2PowerMode = 0;
    bool psp2AcquireBGM = true;
    int wiiUTVResolution = 0;
    int wiiUGamePadMSAA = 1;
    bool wiiUSupportsNunchuk = false;
    bool wiiUSupportsClassicController = false;
    bool wiiUSupportsBalanceBoard = false;
    bool wiiUSupportsMotionPlus = false;
    bool wiiUSupportsProController = false;
    bool wiiUAllowScreenCapture = true;
    int wiiUControllerCount = 0;
    AspectRatios m_SupportedAspectRatios;
    std::string bundleIdentifier = "com.Company.ProductName";
    std::string bundleVersion = "1.0";
    dynamic_array<PPtr<Object>> preloadedAssets{kMemManager};
    bool metroEnableIndependentInputSource = false;
    bool metroEnableLowLatencyPresentationAPI = false;
    bool xboxOneDisableKinectGpuReservation = false;
    bool virtualRealitySupported = false;
    std::string cloudProjectId;
    std::string projectName;
    std::string organizationId;
    bool cloudEnabled = false;
};

// What the player settings ask of the graphics layer, which sits above this
// library: the device installs the answers when it exists. Without them there
// is no device and no colour-space capability.
struct GraphicsQueries
{
    bool (*isDevicePresent)() = nullptr;
    bool (*hasColorSpaceCapability)() = nullptr;
};
void SetGraphicsQueries(const GraphicsQueries& queries);

class PlayerSettings : public GlobalGameManager, public PlayerSettingsFields
{
public:
    static constexpr int kClassID = 129;

    // Strings empty, references null, no preloaded assets, every aspect
    // ratio allowed; Reset or a load gives the rest.
    PlayerSettings(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }

    void Reset() override;
    // m_RenderingPath into [0, 3], m_ActiveColorSpace into [0, 1].
    void CheckConsistency() override;
    // Load modes 1 and 2 with a graphics device: installs the default cursor.
    void OnAfterLoad(int mode) override;
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Index 0 portrait, 1 upside down, 2 landscape right, 3 landscape left:
    // the matching allowed-autorotation flag. Other indices report
    // "orientation out of range" and answer false.
    bool IsRotationAllowed(int orientation) const;
    // m_ActiveColorSpace when the graphics capabilities carry the colour-space
    // flag, else 0.
    int GetColorSpaceForDevice() const;
    int MobileRenderingPath() const { return m_MobileRenderingPath; }
    bool SubmitAnalyticsEnabled() const { return submitAnalytics; }
    // Resolves defaultCursor and makes it the default cursor with
    // cursorHotspot.
    void InstallDefaultCursor() const;

    // The absolute URL of the running content (not serialized).
    const std::string& GetAbsoluteURL() const { return m_AbsoluteURL; }
    void SetAbsoluteURL(const std::string& url) { m_AbsoluteURL = url; }

private:
    std::string m_AbsoluteURL;
};

// Global manager slot 0; null when the slot is empty.
PlayerSettings* GetPlayerSettings();
PlayerSettings* GetPlayerSettingsIfExists();
