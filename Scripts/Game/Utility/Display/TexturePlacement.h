// Texture placement: a texture transform written into a matrix property of
// the shared material, a window showing the part of another object's
// texture behind it on screen, and a GUI texture sized to the camera's
// pixel width. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace OrvixEngine
{
struct Camera;
struct GameObject;
} // namespace OrvixEngine

namespace Kelvandor
{
struct TextureMatrixAnimator : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Vector2 offset;
    OrvixEngine::Vector2 tiling;
    float rotation;
    OrvixEngine::Vector2 pivot;
    OrvixEngine::Vector2 lastOffset;
    OrvixEngine::Vector2 lastTiling;
    float lastRotation;

    void Ctor()
    {
        tiling = {1.0f, 1.0f};
        pivot = {0.5f, 0.5f};
    }
    void Start();
    void Update();
    void ApplyTextureMatrix(System::String* propertyName, OrvixEngine::Vector2 newOffset,
                            float newRotation, OrvixEngine::Vector2 newTiling);
};

struct ScreenTextureWindow : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Camera* viewCamera;
    OrvixEngine::GameObject* referenceObject;

    void Ctor() {}
    void Start() { CopyTexture(); }
    void Update();
    void OnDrawGizmos();
    void OnEnable() {}
    void CopyTexture();
};

struct GuiTextureScaler : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Camera* guiCamera;
    float insetScale;

    void Ctor() { insetScale = 1.0f; }
    void Update() { FitInset(); }
    void FitInset();
};
} // namespace Kelvandor
