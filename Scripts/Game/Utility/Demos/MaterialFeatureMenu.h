// The model-display menu: switches between two models and points the
// viewer at the one shown, switches shader features of its materials by
// keyword and swaps each to the pre-built variant shader that matches,
// writes tints, values and a texture, turns an object by two sliders and
// steps the quality level. Every change re-applies the whole feature set.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct GUISkin;
struct Material;
struct Texture;
} // namespace OrvixEngine

namespace Kelvandor
{
struct OrbitPanZoomCamera;

struct MaterialFeatureMenu : OrvixEngine::MonoBehaviour
{
    ScriptArray<OrvixEngine::Material*>* drivenMaterials;
    ScriptArray<OrvixEngine::Texture*>* detailTextures;
    OrvixEngine::GUISkin* menuSkin;
    OrvixEngine::Component* angleTarget;
    OrvixEngine::GameObject* modelA;
    OrvixEngine::GameObject* modelB;
    bool useSimpleShaders;
    bool featureA;
    bool featureB;
    bool featureC;
    bool tintMode;
    bool darkMode;
    bool featureF;
    float valueA;
    float valueB;
    bool textureFeature;
    OrvixEngine::Texture* currentTexture;
    float scaleValue;
    float yawAngle;
    float pitchAngle;
    bool modelAShown;
    bool markedFeature;
    OrbitPanZoomCamera* orbitCamera;

    void Ctor();
    void Start();
    void OnGUI();
    void ApplyMaterialFeatures();
    void ApplyTintColors();
    void ApplyDarkColors();
    void PreviousTexture();
    void NextTexture();
    void UseSimpleShaders();
    void ReapplyWithTint();
    static void SetKeyword(OrvixEngine::Material* material, bool on, System::String* keyword);
    static bool IsMarked(OrvixEngine::Material* material);

    void ShowModel(bool showA);
    void DrawFeatureArea(float width, float height);
};
} // namespace Kelvandor
