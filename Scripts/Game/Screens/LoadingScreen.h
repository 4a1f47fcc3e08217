// The start scene's splash: its shader image fades in, the game scene then
// loads behind it (the splash objects survive the load), and the boot fades
// it out and destroys it once the game is ready. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct AsyncOperation;
struct GameObject;
struct Texture;
} // namespace OrvixEngine

namespace Kelvandor
{
struct LoadingScreen;
struct MaterialPropertyAnimator;

// The build index of the game scene the start scene loads; the tests load
// it by the same constant.
inline constexpr std::int32_t GameSceneIndex = 1;

// Waits 0.5 s, starts the game scene's background load and checks it every
// frame (the first check right after starting) until it is done.
struct LoadFirstSceneRoutineIterator : ScriptIterator
{
    LoadingScreen* owner;
    OrvixEngine::AsyncOperation* load;

    bool MoveNext_Impl();
};

struct LoadingScreen : OrvixEngine::MonoBehaviour
{
    // The screen that woke last.
    static inline LoadingScreen* instance;

    // Seconds of the fade-in and the fade-out, and the wait between the
    // fade-in and the game scene's load.
    static constexpr float kFadeInSeconds = 0.8f;
    static constexpr float kFadeOutSeconds = 0.5f;
    static constexpr float kLoadDelaySeconds = 0.5f;

    OrvixEngine::GameObject* splashEffectObject;
    OrvixEngine::GameObject* keptObject1;
    OrvixEngine::GameObject* keptObject2;
    OrvixEngine::Texture* wideTexture;
    OrvixEngine::Texture* wideSecondaryTexture;
    // Found on splashEffectObject at start; not serialized.
    MaterialPropertyAnimator* splashEffect;

    // The line logged once the game scene has loaded.
    static System::String* GameSceneLoadedLog();

    void Awake();
    void Start();
    void FadeOut();
    System::Collections::IEnumerator* LoadFirstSceneRoutine();
    void ApplyDisplayDefaults();
    void DestroyAll();

    // Tween callbacks: the tweened value into the shader, the routine's
    // start at the end of the fade-in.
    void WriteSplashValue();
    void StartLoadFirstScene();
};
} // namespace Kelvandor
