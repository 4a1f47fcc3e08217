/*
 * Forces a depth texture mode on the object's camera when enabled, and pins the frame rate at
 * start and again on each update.
 */
#include "Scripts/Game/ImageEffects/PostEffect/CameraDepthAndFrameRate.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Camera.h"

namespace Kelvandor::ImageEffects
{
namespace
{
constexpr std::int32_t kHeldFrameRate = 60;
} // namespace

void CameraDepthAndFrameRate::EnableCameraDepth()
{
    // Assigns the mode outright, so a DepthNormals mode set earlier is replaced.
    ScriptNullCheck(GetComponent<OrvixEngine::Camera>())
        ->set_depthTextureMode(OrvixEngine::DepthTextureMode::Depth);
}

void CameraDepthAndFrameRate::HoldFrameRate()
{
    // Update calls this too, so a rate set elsewhere lasts until the next Update.
    if (OrvixEngine::Application::get_targetFrameRate() != kHeldFrameRate)
        OrvixEngine::Application::set_targetFrameRate(kHeldFrameRate);
}

namespace
{
ORVIX_SCRIPT_CLASS(CameraDepthAndFrameRate, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_METHODS(OnEnable, Start, Update, EnableCameraDepth, HoldFrameRate);
}
} // namespace
} // namespace Kelvandor::ImageEffects
