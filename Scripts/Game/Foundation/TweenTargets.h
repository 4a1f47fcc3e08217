// The engine's side of the tween kit: the engine properties the game tweens
// (registered with the kit's accessor registry at start-up), the custom
// ease made from an animation curve, and TweenKitDriver, the behaviour that
// advances the kit once per frame in scaled time. Main thread only.
#pragma once

#include "Platform/TweenKit/TweenParams.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct AnimationCurve;
}

namespace Kelvandor
{
struct TweenTargets
{
    // Registers the engine properties below and installs the kit's driver
    // factory and exception reporter. Runs at start-up; again is harmless.
    //   Transform: position, localPosition, localScale, rotation,
    //     localRotation (Euler angles), eulerAngles, localEulerAngles
    //   RectTransform: anchoredPosition, sizeDelta
    //   Camera: fieldOfView; AudioSource: volume; CanvasGroup: alpha
    //   Material, SpriteRenderer, TextMesh: color
    //   UI Graphic: color; UI Image: fillAmount; UI RawImage: uvRect
    static void Register();
    // `curve.Evaluate` as the kit's ease 31; null for a null curve.
    static TweenKit::EaseFunction* CurveEase(OrvixEngine::AnimationCurve* curve);
};

// On a hidden object kept across scene loads, made with the first tween.
struct TweenKitDriver : OrvixEngine::MonoBehaviour
{
    static inline TweenKitDriver* s_Instance;

    // Tweens::Update with Time.deltaTime: a time scale of 0 holds every tween.
    void Update();
    // The driver, made when there is none (or it was destroyed).
    static TweenKitDriver* Ensure();
};
} // namespace Kelvandor
