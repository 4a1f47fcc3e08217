// Fades a raw image in showing a second texture whose centred window zooms
// out again and again, and fades it out back to its normal texture.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Texture;
struct Transform;
namespace UI
{
struct RawImage;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct RawImagePulse;

// Once per frame until stopped: shrink the zoom, show the window 1 / zoom.
struct RawImagePulseRoutine : ScriptIterator
{
    RawImagePulse* owner;

    bool MoveNext_Impl();
};

struct RawImagePulse : OrvixEngine::MonoBehaviour
{
    // The smallest zoom kept: a long frame never reaches 0 or below.
    static constexpr float kSmallestScale = 0.01f;

    OrvixEngine::Texture* normalTexture;
    OrvixEngine::Texture* pulseTexture;
    float scale;
    float shrinkSpeed;
    float minScale;
    float resetScale;
    OrvixEngine::Transform* ownTransform;
    OrvixEngine::UI::RawImage* rawImage;

    void Ctor();
    void Start() { Init(); }
    void Init();
    void Show();
    // The zoom stops at once; texture and rectangle return when the fade ends.
    void Hide();
    void RestoreTexture();
    void Nothing() {}
    System::Collections::IEnumerator* PulseRoutine();
    // One frame of the pulse.
    void PulseStep(float frameTime);
};
} // namespace Kelvandor
