// OrvixEngine.UI.Image (menu "UI/Image"): draws a sprite as one quad,
// nine-sliced, tiled or partly filled (linear and radial), reports the
// sprite's natural size to automatic layout and can refuse raycast hits on
// texels below an alpha threshold. Geometry is in the rect transform's local
// units over the pixel-adjusted rect. Main thread: the class-wide scratch
// arrays make mesh building non-reentrant.
#pragma once

#include "Scripts/OrvixEngine.UI/Graphics/Masking.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

namespace OrvixEngine
{
struct Camera;
struct Sprite;
struct Texture;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
enum class ImageType : std::int32_t
{
    Simple = 0,
    Sliced = 1,
    Tiled = 2,
    Filled = 3,
};

enum class FillMode : std::int32_t
{
    Horizontal = 0,
    Vertical = 1,
    Radial90 = 2,
    Radial180 = 3,
    Radial360 = 4,
};

struct Image : ClippableGraphic
{
    OrvixEngine::Sprite* m_Sprite;
    OrvixEngine::Sprite* m_OverrideSprite;
    ImageType m_ImageType;
    bool m_KeepAspect;
    bool m_DrawCenter;
    FillMode m_FillMode;
    float m_FillFraction;
    bool m_Clockwise;
    std::int32_t m_FillStart;
    float m_HitAlphaThreshold;
    // A tiling cut short at the vertex limit is reported once per image.
    bool m_TileLimitReported;

    static inline ScriptStatic<ScriptArray<Vector2>*, Image> sliceGridPositions;
    static inline ScriptStatic<ScriptArray<Vector2>*, Image> sliceGridUVs;
    static inline ScriptStatic<ScriptArray<Vector3>*, Image> fillQuadPositions;
    static inline ScriptStatic<ScriptArray<Vector3>*, Image> fillQuadUVs;
    static void StaticCtor();

    void Ctor();

    OrvixEngine::Sprite* get_sprite() { return m_Sprite; }
    void set_sprite(OrvixEngine::Sprite* value);
    OrvixEngine::Sprite* get_overrideSprite() { return m_OverrideSprite; }
    void set_overrideSprite(OrvixEngine::Sprite* value);
    ImageType get_imageType() { return m_ImageType; }
    void set_imageType(ImageType value);
    bool get_keepAspect() { return m_KeepAspect; }
    void set_keepAspect(bool value);
    bool get_drawCenter() { return m_DrawCenter; }
    void set_drawCenter(bool value);
    FillMode get_fillMode() { return m_FillMode; }
    void set_fillMode(FillMode value);
    float get_fillFraction() { return m_FillFraction; }
    void set_fillFraction(float value);
    bool get_clockwise() { return m_Clockwise; }
    void set_clockwise(bool value);
    std::int32_t get_fillStart() { return m_FillStart; }
    void set_fillStart(std::int32_t value);
    float get_hitAlphaThreshold() { return m_HitAlphaThreshold; }
    void set_hitAlphaThreshold(float value) { m_HitAlphaThreshold = value; }

    OrvixEngine::Sprite* get_activeSprite();
    bool get_hasSliceBorder();
    float get_pixelsPerCanvasUnit();

    OrvixEngine::Texture* get_mainTexture_Impl();
    void OnPopulateMesh_Impl(VertexHelper* helper);
    void MatchNativeSize_Impl();

    // ILayoutItem.
    void CalculateHorizontalInput() {}
    void CalculateVerticalInput() {}
    float get_minWidth() { return 0.0f; }
    float get_preferredWidth();
    float get_flexibleWidth() { return -1.0f; }
    float get_minHeight() { return 0.0f; }
    float get_preferredHeight();
    float get_flexibleHeight() { return -1.0f; }
    std::int32_t get_layoutPriority() { return 0; }

    // IRaycastFilter.
    bool IsHitValid(Vector2 screenPoint, OrvixEngine::Camera* eventCamera);

    // ISerializationCallbackReceiver.
    void OnBeforeSerialize() {}
    void OnAfterDeserialize();

    // Mesh building.
    void AppendQuad(VertexHelper* helper, Vector2 posMin, Vector2 posMax, Vector2 uvMin,
                    Vector2 uvMax);
    void AppendQuad(VertexHelper* helper, ScriptArray<Vector3>* positions,
                    ScriptArray<Vector3>* uvs);
    Vector4 ComputeDrawRect(bool keep);
    void BuildSimpleMesh(VertexHelper* helper, bool keep);
    static Vector4 FitBordersToRect(Vector4 border, Rect rect);
    void BuildSlicedMesh(VertexHelper* helper);
    void BuildTiledMesh(VertexHelper* helper);
    void BuildFilledMesh(VertexHelper* helper, bool keep);
    static bool CutRadially(ScriptArray<Vector3>* positions, ScriptArray<Vector3>* uvs, float fill,
                            bool invert, std::int32_t corner);
    static void CutQuadCorner(ScriptArray<Vector3>* points, float c, float s, bool invert,
                              std::int32_t corner);
    Vector2 MapToSpritePixels(Vector2 point, Rect r);

private:
    // False once one more quad would pass the vertex helper's limit.
    bool RoomForQuad(VertexHelper* helper);
};
} // namespace OrvixEngine::UI
