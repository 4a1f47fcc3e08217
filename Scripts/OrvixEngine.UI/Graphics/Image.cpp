// OrvixEngine.UI.Image: setters, derived values, the four mesh layouts, the
// radial cut, layout sizes, the alpha hit test and the loaded-data checks.
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutInterfaces.h"
#include "Scripts/OrvixEngine.UI/Utility/PropertyChange.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/IRaycastFilter.h"
#include "Scripts/OrvixEngine/ISerializationCallbackReceiver.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Sprites/DataUtility.h"
#include "Scripts/OrvixEngine/Texture.h"

#include <cmath>

namespace OrvixEngine::UI
{
using EngineObject = OrvixEngine::Object;
using Sprites::DataUtility;

namespace
{
// Turns a sprite, or the override sprite, into the quads of a UI image and the sizes its layout
// asks for. Setters store a changed value and mark the element dirty; OnPopulateMesh_Impl later
// picks one of four builders by image type. Sprite pixels become canvas units through division by
// get_pixelsPerCanvasUnit. The sliced and filled builders work in static four-element arrays
// shared by all images, so builds must not nest or run in parallel. IsHitValid goes the other way,
// from a screen point back to a texture pixel.
bool ImageObjectPresent(EngineObject* object)
{
    return EngineObject::op_Implicit(object);
}

// Corner indices stay in 0..3 whatever fill start a script set.
std::int32_t FillCorner(std::int32_t value)
{
    // The C++ remainder keeps the sign, hence the second step: -1 gives -1, then 3, then 3; 5
    // gives 1, then 5, then 1.
    return ((value % 4) + 4) % 4;
}

// Order is (x0,y0), (x0,y1), (x1,y1), (x1,y0), a walk around the rectangle. The radial code relies
// on it: corner i + 2 is opposite corner i, and i + 1 and i + 3 are its neighbours.
void SetFillQuad(ScriptArray<Vector3>* points, float x0, float y0, float x1, float y1)
{
    points->At(0) = Vector3{x0, y0, 0.0f};
    points->At(1) = Vector3{x0, y1, 0.0f};
    points->At(2) = Vector3{x1, y1, 0.0f};
    points->At(3) = Vector3{x1, y0, 0.0f};
}
} // namespace

// Allocated once so that mesh builds need no new arrays. Contents carry nothing from one build to
// the next; each user overwrites them first.
void Image::StaticCtor()
{
    sliceGridPositions = ScriptArrayNew<Vector2>(4);
    sliceGridUVs = ScriptArrayNew<Vector2>(4);
    fillQuadPositions = ScriptArrayNew<Vector3>(4);
    fillQuadUVs = ScriptArrayNew<Vector3>(4);
}

// A threshold of 1 makes IsHitValid accept hits without reading the texture. m_LegacyMeshFill is
// set after the base constructor, so this value wins over whatever the base stores.
void Image::Ctor()
{
    m_DrawCenter = true;
    m_FillMode = FillMode::Radial360;
    m_FillFraction = 1.0f;
    m_Clockwise = true;
    m_HitAlphaThreshold = 1.0f;
    ClippableGraphic::Ctor();
    m_LegacyMeshFill = false;
}

// A new sprite can change texture, mesh and preferred size at once, so everything is marked, not
// just the vertices.
void Image::set_sprite(Sprite* value)
{
    if (SetIfChanged(m_Sprite, value))
        MarkAllDirty();
}

void Image::set_overrideSprite(Sprite* value)
{
    if (SetIfChanged(m_OverrideSprite, value))
        MarkAllDirty();
}

void Image::set_imageType(ImageType value)
{
    if (SetIfChanged(m_ImageType, value))
        MarkVerticesDirty();
}

void Image::set_keepAspect(bool value)
{
    if (SetIfChanged(m_KeepAspect, value))
        MarkVerticesDirty();
}

void Image::set_drawCenter(bool value)
{
    if (SetIfChanged(m_DrawCenter, value))
        MarkVerticesDirty();
}

// The start index means something different in each mode, for example 3 is a corner or edge in
// radial modes but nothing in linear ones, so a change of mode resets it to 0. Setting the same
// mode again keeps it.
void Image::set_fillMode(FillMode value)
{
    if (!SetIfChanged(m_FillMode, value))
        return;
    MarkVerticesDirty();
    m_FillStart = 0;
}

// Clamps before comparing, so 1.5 on an image already at 1 counts as no change and causes no
// rebuild.
void Image::set_fillFraction(float value)
{
    if (SetIfChanged(m_FillFraction, Mathf::Clamp01(value)))
        MarkVerticesDirty();
}

void Image::set_clockwise(bool value)
{
    if (SetIfChanged(m_Clockwise, value))
        MarkVerticesDirty();
}

// Stored without a range check. The radial builders wrap corner indices through FillCorner, and
// the linear modes treat anything but 1 as the low side.
void Image::set_fillStart(std::int32_t value)
{
    if (SetIfChanged(m_FillStart, value))
        MarkVerticesDirty();
}

// The override wins while it is present; clearing it brings the serialized sprite back without
// that having been touched.
Sprite* Image::get_activeSprite()
{
    return EngineObject::op_Inequality(m_OverrideSprite, nullptr) ? m_OverrideSprite : m_Sprite;
}

bool Image::get_hasSliceBorder()
{
    Sprite* active = get_activeSprite();
    if (!ImageObjectPresent(active))
        return false;
    const Vector4 b = active->get_border();
    // The squared length of the border is positive as soon as one side is set: (0, 0, 8, 0) gives
    // 64.
    return b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w > 0.0f;
}

// Sprite pixels that make up one canvas unit. A sprite with 200 pixels per unit on a canvas with
// 100 gives 2, so 64 pixels cover 32 units. Either side counts as 100 when its object is missing.
// The density comes from m_Sprite even while an override is shown.
float Image::get_pixelsPerCanvasUnit()
{
    const float spritePixels =
        ImageObjectPresent(m_Sprite) ? m_Sprite->get_pixelsPerUnit() : 100.0f;
    Canvas* canvas = get_canvas();
    const float canvasPixels =
        ImageObjectPresent(canvas) ? canvas->get_referencePixelsPerUnit() : 100.0f;
    return spritePixels / canvasPixels;
}

// Falls back in steps: the active sprite's texture, the material's main texture, then the shared
// white texture.
Texture* Image::get_mainTexture_Impl()
{
    Sprite* active = get_activeSprite();
    if (ImageObjectPresent(active))
        return active->get_texture();
    Material* current = get_material();
    if (ImageObjectPresent(current))
    {
        Texture* fromMaterial = current->get_mainTexture();
        if (ImageObjectPresent(fromMaterial))
            return fromMaterial;
    }
    return whiteTextureCache;
}

void Image::OnPopulateMesh_Impl(VertexHelper* helper)
{
    if (!ImageObjectPresent(get_activeSprite()))
    {
        // The qualified call runs the base version directly; the virtual OnPopulateMesh would
        // dispatch back into this method. Image type and fill play no part without a sprite.
        Graphic::OnPopulateMesh_Impl(helper);
        return;
    }
    switch (m_ImageType)
    {
    case ImageType::Simple:
        BuildSimpleMesh(helper, m_KeepAspect);
        break;
    case ImageType::Sliced:
        BuildSlicedMesh(helper);
        break;
    case ImageType::Tiled:
        BuildTiledMesh(helper);
        break;
    case ImageType::Filled:
        BuildFilledMesh(helper, m_KeepAspect);
        break;
    default:
        break;
    }
}

// Does nothing without a sprite, so the present size stays.
void Image::MatchNativeSize_Impl()
{
    Sprite* active = get_activeSprite();
    if (!ImageObjectPresent(active))
        return;
    const float k = get_pixelsPerCanvasUnit();
    const Rect spriteRect = active->get_rect();
    RectTransform* rect = ScriptNullCheck(get_rectTransform());
    // Both anchors must coincide first, because sizeDelta is relative to the anchor rectangle and
    // equals the size only when that is empty. A sprite 128 pixels wide at 2 pixels per unit then
    // becomes 64 wide.
    rect->set_anchorMax(rect->get_anchorMin());
    rect->set_sizeDelta(Vector2{spriteRect.width / k, spriteRect.height / k});
    MarkAllDirty();
}

// Sliced and tiled images can stretch or repeat their middle, so they ask just for the sprite's
// minimum size. The other types ask for the full sprite width, and without a sprite the answer is
// 0.
float Image::get_preferredWidth()
{
    Sprite* active = get_activeSprite();
    if (!ImageObjectPresent(active))
        return 0.0f;
    if (m_ImageType == ImageType::Sliced || m_ImageType == ImageType::Tiled)
        return DataUtility::GetMinSize(active).x / get_pixelsPerCanvasUnit();
    return active->get_rect().width / get_pixelsPerCanvasUnit();
}

float Image::get_preferredHeight()
{
    Sprite* active = get_activeSprite();
    if (!ImageObjectPresent(active))
        return 0.0f;
    if (m_ImageType == ImageType::Sliced || m_ImageType == ImageType::Tiled)
        return DataUtility::GetMinSize(active).y / get_pixelsPerCanvasUnit();
    return active->get_rect().height / get_pixelsPerCanvasUnit();
}

// Loaded data bypasses the setters, so their limits are restored here. A start of 2 with a
// horizontal fill becomes 0, 3 with Radial360 stays, and 5 becomes 0 in any mode.
void Image::OnAfterDeserialize()
{
    const bool linear = m_FillMode == FillMode::Horizontal || m_FillMode == FillMode::Vertical;
    if (m_FillStart < 0 || (m_FillStart > 1 && linear) || m_FillStart > 3)
        m_FillStart = 0;
    m_FillFraction = Mathf::Clamp01(m_FillFraction);
}

// Adds four vertices and two triangles that share the diagonal from the first to the third corner.
void Image::AppendQuad(VertexHelper* helper, Vector2 posMin, Vector2 posMax, Vector2 uvMin,
                       Vector2 uvMax)
{
    // Must be read before the vertices are added, since triangle indices count from the start of
    // the mesh. With 8 vertices present the triangles are 8, 9, 10 and 10, 11, 8.
    const std::int32_t start = helper->get_vertexCount();
    const Color32 c = Color32::FromColor(m_Color);
    helper->AddVertex(Vector3{posMin.x, posMin.y, 0.0f}, c, Vector2{uvMin.x, uvMin.y});
    helper->AddVertex(Vector3{posMin.x, posMax.y, 0.0f}, c, Vector2{uvMin.x, uvMax.y});
    helper->AddVertex(Vector3{posMax.x, posMax.y, 0.0f}, c, Vector2{uvMax.x, uvMax.y});
    helper->AddVertex(Vector3{posMax.x, posMin.y, 0.0f}, c, Vector2{uvMax.x, uvMin.y});
    helper->AddTriangle(start, start + 1, start + 2);
    helper->AddTriangle(start + 2, start + 3, start);
}

// Takes the corners as they are, so a quad cut by CutRadially works as well; when two corners
// coincide, one triangle simply has no area. The z of the texture coordinates is dropped.
void Image::AppendQuad(VertexHelper* helper, ScriptArray<Vector3>* positions,
                       ScriptArray<Vector3>* uvs)
{
    const std::int32_t start = helper->get_vertexCount();
    const Color32 c = Color32::FromColor(m_Color);
    for (std::int32_t i = 0; i < 4; ++i)
    {
        const Vector3 uv = uvs->At(i);
        helper->AddVertex(positions->At(i), c, Vector2{uv.x, uv.y});
    }
    helper->AddTriangle(start, start + 1, start + 2);
    helper->AddTriangle(start + 2, start + 3, start);
}

// Returns edges, not a size: x and y are the low corner, z and w the high one. The sprite's
// transparent padding is left out of the area, because the outer texture coordinates do not cover
// it.
Vector4 Image::ComputeDrawRect(bool keep)
{
    Sprite* active = get_activeSprite();
    Vector4 padding{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2 size{0.0f, 0.0f};
    if (ImageObjectPresent(active))
    {
        padding = DataUtility::GetPadding(active);
        const Rect spriteRect = active->get_rect();
        size = Vector2{spriteRect.width, spriteRect.height};
    }
    Rect r = PixelAdjustRect();
    // Halves to the even neighbour: the default rounding mode.
    const float pw = std::nearbyint(size.x);
    const float ph = std::nearbyint(size.y);
    // Padding as fractions of the sprite: 10 pixels on the left of a sprite 100 wide give 0.1, so
    // in a rectangle 200 wide drawing starts 20 units in.
    const Vector4 n{padding.x / pw, padding.y / ph, (pw - padding.z) / pw, (ph - padding.w) / ph};
    if (keep && size.x * size.x + size.y * size.y > 0.0f)
    {
        const float aspect = size.x / size.y;
        const Vector2 pivot = ScriptNullCheck(get_rectTransform())->get_pivot();
        // The sprite is wider in proportion than the rectangle, so height shrinks. A 200 by 100
        // sprite in a 100 by 100 rectangle gets height 50; with pivot.y 0.5 the low edge moves up
        // by 25, keeping the pivot point in place.
        if (aspect > r.width / r.height)
        {
            const float oldHeight = r.height;
            r.height = r.width * (1.0f / aspect);
            r.y += (oldHeight - r.height) * pivot.y;
        }
        else
        {
            // The old width is kept because the shift needs the difference after the width has
            // changed.
            const float oldWidth = r.width;
            r.width = r.height * aspect;
            r.x += (oldWidth - r.width) * pivot.x;
        }
    }
    return Vector4{r.x + r.width * n.x, r.y + r.height * n.y, r.x + r.width * n.z,
                   r.y + r.height * n.w};
}

// The fixed triangle indices are right only because the helper is cleared first; this quad is the
// whole mesh.
void Image::BuildSimpleMesh(VertexHelper* helper, bool keep)
{
    const Vector4 v = ComputeDrawRect(keep);
    Sprite* active = get_activeSprite();
    const Vector4 uv = ImageObjectPresent(active) ? DataUtility::GetOuterUV(active) : Vector4{};
    const Color32 c = Color32::FromColor(m_Color);
    helper->Clear();
    helper->AddVertex(Vector3{v.x, v.y, 0.0f}, c, Vector2{uv.x, uv.y});
    helper->AddVertex(Vector3{v.x, v.w, 0.0f}, c, Vector2{uv.x, uv.w});
    helper->AddVertex(Vector3{v.z, v.w, 0.0f}, c, Vector2{uv.z, uv.w});
    helper->AddVertex(Vector3{v.z, v.y, 0.0f}, c, Vector2{uv.z, uv.y});
    helper->AddTriangle(0, 1, 2);
    helper->AddTriangle(2, 3, 0);
}

// Shrinks opposite borders by a common factor when they do not fit, so they meet instead of
// overlapping. Borders of 30 and 10 in a width of 20 become 15 and 5. The sum is taken before
// either side changes, and the two axes are handled independently.
Vector4 Image::FitBordersToRect(Vector4 border, Rect rect)
{
    const float sumX = border.x + border.z;
    if (sumX != 0.0f && rect.width < sumX)
    {
        border.x *= rect.width / sumX;
        border.z *= rect.width / sumX;
    }
    const float sumY = border.y + border.w;
    if (sumY != 0.0f && rect.height < sumY)
    {
        border.y *= rect.height / sumY;
        border.w *= rect.height / sumY;
    }
    return border;
}

// Draws a grid of three by three cells: corners keep their size, edges stretch along one axis and
// the centre along both. Without borders there is nothing to slice and the simple mesh is used,
// with the aspect option off.
void Image::BuildSlicedMesh(VertexHelper* helper)
{
    if (!get_hasSliceBorder())
    {
        BuildSimpleMesh(helper, false);
        return;
    }
    Sprite* active = get_activeSprite();
    const float k = get_pixelsPerCanvasUnit();
    const Rect r = PixelAdjustRect();
    const Vector4 border = active->get_border();
    const Vector4 padding = DataUtility::GetPadding(active);
    const Vector4 b =
        FitBordersToRect(Vector4{border.x / k, border.y / k, border.z / k, border.w / k}, r);
    const Vector4 q{padding.x / k, padding.y / k, padding.z / k, padding.w / k};
    const Vector4 outer = DataUtility::GetOuterUV(active);
    const Vector4 inner = DataUtility::GetInnerUV(active);

    ScriptArray<Vector2>* p = sliceGridPositions;
    ScriptArray<Vector2>* u = sliceGridUVs;
    // Four points on a diagonal hold all grid lines: their x values are the column lines, their y
    // values the row lines. With width 100, borders of 10, no padding and r.x 0, the x lines are
    // 0, 10, 90 and 100. The outer lines are inset by the padding, the inner ones by the border.
    p->At(0) = Vector2{q.x + r.x, q.y + r.y};
    p->At(1) = Vector2{b.x + r.x, b.y + r.y};
    p->At(2) = Vector2{r.width - b.z + r.x, r.height - b.w + r.y};
    p->At(3) = Vector2{r.width - q.z + r.x, r.height - q.w + r.y};
    u->At(0) = Vector2{outer.x, outer.y};
    u->At(1) = Vector2{inner.x, inner.y};
    u->At(2) = Vector2{inner.z, inner.w};
    u->At(3) = Vector2{outer.z, outer.w};

    helper->Clear();
    for (std::int32_t x = 0; x < 3; ++x)
    {
        for (std::int32_t y = 0; y < 3; ++y)
        {
            // Cell (1, 1) is the centre; leaving it out gives 8 quads instead of 9.
            if (!m_DrawCenter && x == 1 && y == 1)
                continue;
            // Column x runs from line x to line x + 1, and rows do the same with y. Positions and
            // texture coordinates use equal indices, which keeps the picture aligned with the
            // grid.
            AppendQuad(helper, Vector2{p->At(x).x, p->At(y).y},
                       Vector2{p->At(x + 1).x, p->At(y + 1).y}, Vector2{u->At(x).x, u->At(y).y},
                       Vector2{u->At(x + 1).x, u->At(y + 1).y});
        }
    }
}

// Has to be asked before each tiled quad, since four more vertices may pass the limit. False tells
// the builder to stop. The flag holds the warning to one, however often the mesh is rebuilt.
bool Image::RoomForQuad(VertexHelper* helper)
{
    if (helper->get_vertexCount() + 4 <= VertexHelper::kMaxVertices)
        return true;
    // The mesh would be refused whole; the tiles so far are drawn instead.
    if (!m_TileLimitReported)
    {
        m_TileLimitReported = true;
        Debug::LogWarning(
            System::String::Concat(ORVIX_STR("Tiled image stopped at "), helper->get_vertexCount(),
                                   ORVIX_STR(" vertices: more tiles than a mesh can hold.")),
            this);
    }
    return false;
}

// Repeats the inner part of the sprite over the centre, then along the sides, then bottom and top,
// and places the corners last. Running out of vertices at any stage ends the build, so what is
// drawn follows that order. Coordinates count from the low corner of the rectangle until the quad
// lambda adds its origin.
void Image::BuildTiledMesh(VertexHelper* helper)
{
    Sprite* active = get_activeSprite();
    Vector2 size{100.0f, 100.0f};
    Vector4 border{};
    Vector4 outer{};
    Vector4 inner{};
    if (ImageObjectPresent(active))
    {
        const Rect spriteRect = active->get_rect();
        size = Vector2{spriteRect.width, spriteRect.height};
        border = active->get_border();
        outer = DataUtility::GetOuterUV(active);
        inner = DataUtility::GetInnerUV(active);
    }
    const Vector2 uvMin{inner.x, inner.y};
    const Vector2 uvMax{inner.z, inner.w};
    const float k = get_pixelsPerCanvasUnit();
    const Rect r = PixelAdjustRect();
    const Vector4 b =
        FitBordersToRect(Vector4{border.x / k, border.y / k, border.z / k, border.w / k}, r);
    // Size of one tile in canvas units: a sprite 64 wide with borders of 8 has 48 inner pixels,
    // which at 2 pixels per unit make a tile 24 wide. The unscaled borders are used, so a small
    // rectangle does not change the tile size.
    float tw = (size.x - border.x - border.z) / k;
    float th = (size.y - border.y - border.w) / k;
    const float xMin = b.x;
    const float xMax = r.width - b.z;
    const float yMin = b.y;
    const float yMax = r.height - b.w;
    helper->Clear();
    // A zero inner size is one tile; borders larger than the sprite would
    // step backwards forever, so they are one tile too.
    if (!(tw > 0.0f))
        tw = xMax - xMin;
    // The negated test also catches a value that is not a number. When the borders leave no room
    // this yields a step of 0, but the loops do not start then, because their low limit is not
    // below the high one.
    if (!(th > 0.0f))
        th = yMax - yMin;

    const Vector2 o{r.x, r.y};
    auto quad = [&](float x0, float y0, float x1, float y1, Vector2 uv0, Vector2 uv1)
    {
        // False is passed up through the loops, which is what makes them return.
        if (!RoomForQuad(helper))
            return false;
        AppendQuad(helper, Vector2{x0 + o.x, y0 + o.y}, Vector2{x1 + o.x, y1 + o.y}, uv0, uv1);
        return true;
    };
    // The end of a tile starting at start, and its uv maximum, cut at limit.
    auto clip = [](float start, float step, float limit, float uvLow, float uvHigh, float& end)
    {
        end = start + step;
        if (end > limit)
        {
            // Needs the uncut end, so it must run before end is overwritten. A tile from 96 with
            // step 48 and limit 120 shows half its width: coordinates 0.25 to 0.75 then stop at
            // 0.5. The last tile is thereby cut, not squeezed.
            const float uv = uvLow + (uvHigh - uvLow) * (limit - start) / (end - start);
            end = limit;
            return uv;
        }
        return uvHigh;
    };

    if (m_DrawCenter)
    {
        for (float y1 = yMin; y1 < yMax; y1 += th)
        {
            float y2 = 0.0f;
            // The cut in y is the same for a whole row, so it is worked out once outside the inner
            // loop.
            const float v = clip(y1, th, yMax, uvMin.y, uvMax.y, y2);
            for (float x1 = xMin; x1 < xMax; x1 += tw)
            {
                float x2 = 0.0f;
                const float u = clip(x1, tw, xMax, uvMin.x, uvMax.x, x2);
                if (!quad(x1, y1, x2, y2, uvMin, Vector2{u, v}))
                    return;
            }
        }
    }
    // Without borders the centre tiles already cover the whole rectangle.
    if (!get_hasSliceBorder())
        return;
    // Left and right edges: fixed to the border in width, tiled in height with the same steps as
    // the centre, so the seams line up. Across the edge the texture runs between the outer and
    // inner coordinates.
    for (float y1 = yMin; y1 < yMax; y1 += th)
    {
        float y2 = 0.0f;
        const float v = clip(y1, th, yMax, uvMin.y, uvMax.y, y2);
        if (!quad(0.0f, y1, b.x, y2, Vector2{outer.x, uvMin.y}, Vector2{uvMin.x, v}) ||
            !quad(xMax, y1, r.width, y2, Vector2{uvMax.x, uvMin.y}, Vector2{outer.z, v}))
            return;
    }
    // Bottom and top edges, tiled in width and fixed to the border in height.
    for (float x1 = xMin; x1 < xMax; x1 += tw)
    {
        float x2 = 0.0f;
        const float u = clip(x1, tw, xMax, uvMin.x, uvMax.x, x2);
        if (!quad(x1, 0.0f, x2, b.y, Vector2{uvMin.x, outer.y}, Vector2{u, uvMin.y}) ||
            !quad(x1, yMax, x2, r.height, Vector2{uvMin.x, uvMax.y}, Vector2{u, outer.w}))
            return;
    }
    // The four corners are single quads. The chained conditions stop at the first one that finds
    // no room.
    if (quad(0.0f, 0.0f, b.x, b.y, Vector2{outer.x, outer.y}, uvMin) &&
        quad(xMax, 0.0f, r.width, b.y, Vector2{uvMax.x, outer.y}, Vector2{outer.z, uvMin.y}) &&
        quad(0.0f, yMax, b.x, r.height, Vector2{outer.x, uvMax.y}, Vector2{uvMin.x, outer.w}))
        quad(xMax, yMax, r.width, r.height, uvMax, Vector2{outer.z, outer.w});
}

// Linear fills trim one rectangle, radial fills cut one, two or four quads around a pivot. A
// fraction under 0.001 leaves the mesh empty, and the helper has been cleared by then, so no old
// geometry remains.
void Image::BuildFilledMesh(VertexHelper* helper, bool keep)
{
    helper->Clear();
    if (m_FillFraction < 0.001f)
        return;
    Vector4 v = ComputeDrawRect(keep);
    Sprite* active = get_activeSprite();
    Vector4 uv = ImageObjectPresent(active) ? DataUtility::GetOuterUV(active) : Vector4{};
    const float f = m_FillFraction;
    if (m_FillMode == FillMode::Vertical)
    {
        // Position and texture shrink by the same fraction, so the picture is uncovered, not
        // squashed. For edges 0 and 100 and a fill of 0.25, start 1 keeps 75 to 100 and other
        // starts keep 0 to 25.
        const float dy = (v.w - v.y) * f;
        const float dt = (uv.w - uv.y) * f;
        if (m_FillStart == 1)
        {
            v.y = v.w - dy;
            uv.y = uv.w - dt;
        }
        else
        {
            v.w = v.y + dy;
            uv.w = uv.y + dt;
        }
    }
    else if (m_FillMode == FillMode::Horizontal)
    {
        const float dx = (v.z - v.x) * f;
        const float ds = (uv.z - uv.x) * f;
        if (m_FillStart == 1)
        {
            v.x = v.z - dx;
            uv.x = uv.z - ds;
        }
        else
        {
            v.z = v.x + dx;
            uv.z = uv.x + ds;
        }
    }
    ScriptArray<Vector3>* positions = fillQuadPositions;
    ScriptArray<Vector3>* uvs = fillQuadUVs;
    // Radial90 cuts this whole rectangle directly; the other radial modes overwrite both quads for
    // each part.
    SetFillQuad(positions, v.x, v.y, v.z, v.w);
    SetFillQuad(uvs, uv.x, uv.y, uv.z, uv.w);

    const bool radial = m_FillMode == FillMode::Radial90 || m_FillMode == FillMode::Radial180 ||
                        m_FillMode == FillMode::Radial360;
    // A full fill is one plain quad in any mode, and a linear fill has already been trimmed. An
    // unknown mode below a full fill draws nothing.
    if (f >= 1.0f || !radial)
    {
        if (f >= 1.0f || m_FillMode == FillMode::Horizontal || m_FillMode == FillMode::Vertical)
            AppendQuad(helper, positions, uvs);
        return;
    }
    // One part of the rect, given as fractions of it, into both quads.
    auto part = [&](float fx0, float fy0, float fx1, float fy1)
    {
        // Both quads are written afresh from v and uv, because the cut of the previous part
        // changed them in place.
        SetFillQuad(positions, Mathf::Lerp(v.x, v.z, fx0), Mathf::Lerp(v.y, v.w, fy0),
                    Mathf::Lerp(v.x, v.z, fx1), Mathf::Lerp(v.y, v.w, fy1));
        SetFillQuad(uvs, Mathf::Lerp(uv.x, uv.z, fx0), Mathf::Lerp(uv.y, uv.w, fy0),
                    Mathf::Lerp(uv.x, uv.z, fx1), Mathf::Lerp(uv.y, uv.w, fy1));
    };
    if (m_FillMode == FillMode::Radial90)
    {
        if (CutRadially(positions, uvs, f, m_Clockwise, m_FillStart))
            AppendQuad(helper, positions, uvs);
        return;
    }
    if (m_FillMode == FillMode::Radial180)
    {
        // Two halves are filled one after the other around the middle of one edge: the low y edge
        // for start 0, low x for 1, high y for 2 and high x for 3. Starts 0 and 2 split the
        // rectangle into left and right, 1 and 3 into lower and upper.
        for (std::int32_t side = 0; side < 2; ++side)
        {
            // Starts 2 and 3 swap which half is side 0, so that the sweep keeps its direction when
            // seen from the opposite edge.
            const std::int32_t e = m_FillStart > 1 ? 1 : 0;
            if (m_FillStart == 0 || m_FillStart == 2)
                part(side == e ? 0.0f : 0.5f, 0.0f, side == e ? 0.5f : 1.0f, 1.0f);
            else
                part(0.0f, side == e ? 0.5f : 0.0f, 1.0f, side == e ? 1.0f : 0.5f);
            // Each half takes half of the fill. At 0.75 clockwise, side 0 gets 1.5, clamped to 1,
            // and side 1 gets 0.5; counterclockwise the two trade places.
            const float value = m_Clockwise ? 2.0f * f - static_cast<float>(side)
                                            : 2.0f * f - static_cast<float>(1 - side);
            // The corner is the one both halves share at the pivot edge. For start 0 that is
            // corner 3 of the left half and corner 0 of the right half.
            if (CutRadially(positions, uvs, Mathf::Clamp01(value), m_Clockwise,
                            FillCorner(side + m_FillStart + 3)))
                AppendQuad(helper, positions, uvs);
        }
        return;
    }
    // Quarters in corner order: low left, upper left, upper right, low right. They all pivot on
    // the centre of the rectangle, which is corner (c + 2) % 4 of quarter c; for the low left
    // quarter that is its upper right corner.
    for (std::int32_t c = 0; c < 4; ++c)
    {
        const bool left = c < 2;
        const bool low = c == 0 || c == 3;
        part(left ? 0.0f : 0.5f, low ? 0.0f : 0.5f, left ? 0.5f : 1.0f, low ? 0.5f : 1.0f);
        // The place of this quarter in the clockwise order. At 0.6 clockwise with start 0 the
        // values are 2.4, 1.4, 0.4 and -0.6: two full quarters, one cut at 0.4 and one left out.
        const std::int32_t m = FillCorner(c + m_FillStart);
        const float value =
            m_Clockwise ? 4.0f * f - static_cast<float>(m) : 4.0f * f - static_cast<float>(3 - m);
        if (CutRadially(positions, uvs, Mathf::Clamp01(value), m_Clockwise, (c + 2) % 4))
            AppendQuad(helper, positions, uvs);
    }
}

// Cuts a quad to a wedge around one corner, with fill as the share of a right angle. Returns false
// when nothing is to be drawn; on true both arrays may have been changed in place.
bool Image::CutRadially(ScriptArray<Vector3>* positions, ScriptArray<Vector3>* uvs, float fill,
                        bool invert, std::int32_t corner)
{
    if (fill < 0.001f)
        return false;
    corner = FillCorner(corner);
    // At odd corners the next corner lies along x instead of y, so the direction has to flip to
    // keep the same turning sense.
    if ((corner & 1) == 1)
        invert = !invert;
    // A full wedge is the whole quad. The inverted case needs no shortcut: its angle becomes 0 and
    // the cut puts the corner back where it was.
    if (!invert && fill > 0.999f)
        return true;
    float a = Mathf::Clamp01(fill);
    if (invert)
        a = 1.0f - a;
    // Share of a quarter turn in radians: 0.5 gives 45 degrees, where cosine and sine meet and the
    // cut runs along the diagonal.
    const float angle = a * 1.5707964f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Both arrays get the same cut, so the texture stays fixed to the shape.
    CutQuadCorner(positions, c, s, invert, corner);
    CutQuadCorner(uvs, c, s, invert, corner);
    return true;
}

// Moves the corners around the pivot p0, which stays put, onto a ray at the given angle. Dividing
// by the larger of c and s extends the ray to the edge of the quad. On a unit square with corner
// 0, no inversion and a fill of 0.25, c is 0.924 and s 0.383; s becomes 0.414, p1 and p2 both land
// on (1, 0.414), and a triangle remains.
void Image::CutQuadCorner(ScriptArray<Vector3>* points, float c, float s, bool invert,
                          std::int32_t corner)
{
    corner = FillCorner(corner);
    Vector3& p0 = points->At(corner);
    Vector3& p1 = points->At((corner + 1) % 4);
    Vector3& p2 = points->At((corner + 2) % 4);
    Vector3& p3 = points->At((corner + 3) % 4);
    if ((corner & 1) == 1)
    {
        if (s > c)
        {
            c /= s;
            s = 1.0f;
            if (invert)
            {
                // p1 must be computed first, since it reads the old p2; then p2 follows it, and
                // the two coincide after the last step.
                p1.x = Mathf::Lerp(p0.x, p2.x, c);
                p2.x = p1.x;
            }
        }
        else if (c > s)
        {
            s /= c;
            c = 1.0f;
            if (!invert)
            {
                p2.y = Mathf::Lerp(p0.y, p2.y, s);
                p3.y = p2.y;
            }
        }
        else
        {
            c = 1.0f;
            s = 1.0f;
        }
        if (!invert)
            p3.x = Mathf::Lerp(p0.x, p2.x, c);
        else
            p1.y = Mathf::Lerp(p0.y, p2.y, s);
    }
    else
    {
        // Even corners mirror the odd case with p1 and p3 exchanged. Past 45 degrees without
        // inversion p2 stays and just p1 moves along the far edge, which leaves a shape with four
        // corners.
        if (c > s)
        {
            s /= c;
            c = 1.0f;
            if (!invert)
            {
                p1.y = Mathf::Lerp(p0.y, p2.y, s);
                p2.y = p1.y;
            }
        }
        else if (s > c)
        {
            c /= s;
            s = 1.0f;
            if (invert)
            {
                p2.x = Mathf::Lerp(p0.x, p2.x, c);
                p3.x = p2.x;
            }
        }
        else
        {
            c = 1.0f;
            s = 1.0f;
        }
        if (invert)
            p3.y = Mathf::Lerp(p0.y, p2.y, s);
        else
            p1.x = Mathf::Lerp(p0.x, p2.x, c);
    }
}

// Takes a point measured from the low corner of the rectangle and returns the matching point in
// sprite pixels. Simple and filled images scale evenly: 100 in a width of 200 becomes 25 on a
// sprite 50 wide.
Vector2 Image::MapToSpritePixels(Vector2 point, Rect r)
{
    const Rect s = m_Sprite->get_rect();
    if (m_ImageType == ImageType::Simple || m_ImageType == ImageType::Filled)
        return Vector2{point.x * s.width / r.width, point.y * s.height / r.height};
    const Vector4 border = m_Sprite->get_border();
    const float k = get_pixelsPerCanvasUnit();
    const Vector4 b =
        FitBordersToRect(Vector4{border.x / k, border.y / k, border.z / k, border.w / k}, r);
    float coords[2] = {point.x, point.y};
    for (int axis = 0; axis < 2; ++axis)
    {
        const float size = axis == 0 ? r.width : r.height;
        const float spriteSize = axis == 0 ? s.width : s.height;
        const float low = axis == 0 ? b.x : b.y;
        const float high = axis == 0 ? b.z : b.w;
        const float lowBorder = axis == 0 ? border.x : border.y;
        const float highBorder = axis == 0 ? border.z : border.w;
        float& value = coords[axis];
        if (value <= low)
            continue;
        if (size - value <= high)
        {
            // In the far border the distance to the far edge is kept: with size 200 and sprite
            // size 50, 195 becomes 45.
            value -= size - spriteSize;
            continue;
        }
        if (m_ImageType == ImageType::Sliced)
        {
            // The middle is stretched, so it maps in proportion. With size 200, sprite size 50 and
            // borders of 10 at one pixel per unit, 100 is halfway from 10 to 190 and becomes 25.
            const float end = size - high;
            const float t = low == end ? 0.0f : Mathf::InverseLerp(low, end, value);
            value = Mathf::Lerp(lowBorder, spriteSize - highBorder, t);
        }
        else
        {
            // The middle repeats, so whole tiles are taken off: with the same sizes 75 gives 65,
            // then 5 within a tile of 30, then 15 with the border added.
            value = Mathf::Repeat(value - low, spriteSize - lowBorder - highBorder) + lowBorder;
        }
    }
    return Vector2{coords[0], coords[1]};
}

// Decides whether a point inside the rectangle hits a pixel that is opaque enough. Where no pixel
// can be looked up, for want of a sprite or texture, the hit is accepted.
bool Image::IsHitValid(Vector2 screenPoint, Camera* eventCamera)
{
    if (m_HitAlphaThreshold >= 1.0f)
        return true;
    Sprite* active = get_activeSprite();
    // Without the sprite field there is no rect to map the point through.
    if (!ImageObjectPresent(active) || !ImageObjectPresent(m_Sprite))
        return true;
    RectTransform* rect = ScriptNullCheck(get_rectTransform());
    Vector2 local{};
    RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, screenPoint, eventCamera, local);
    const Rect r = PixelAdjustRect();
    const Vector2 pivot = rect->get_pivot();
    // The local point counts from the pivot; this moves its origin to the low corner. With width
    // 200 and pivot 0.5, -100 becomes 0.
    local.x += pivot.x * r.width;
    local.y += pivot.y * r.height;
    local = MapToSpritePixels(local, r);
    try
    {
        const Rect t = active->get_textureRect();
        Texture2D* texture = active->get_texture();
        if (!ImageObjectPresent(texture))
            return true;
        // The sprite may be one area of a larger texture, so the point is placed inside that area
        // before dividing by the full width. Area start 64, width 50 and point 25 in a texture 256
        // wide give 89 / 256, about 0.348.
        const float u = Mathf::Lerp(t.x, t.x + t.width, local.x / t.width) /
                        static_cast<float>(texture->get_width());
        const float v = Mathf::Lerp(t.y, t.y + t.height, local.y / t.height) /
                        static_cast<float>(texture->get_height());
        return texture->GetPixelBilinear(u, v).a >= m_HitAlphaThreshold;
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // Only an OrvixException is turned into an accepted hit, which keeps the image clickable;
        // anything else is thrown on unchanged.
        auto* unreadable = ScriptCatch<OrvixException>(wrapper);
        if (unreadable == nullptr)
            throw;
        Debug::LogError(
            System::String::Concat(ORVIX_STR("Image alpha hit test cannot read the texture ("),
                                   unreadable->get_Message(), ORVIX_STR("); the hit is accepted.")),
            this);
        return true;
    }
}
} // namespace OrvixEngine::UI

namespace
{
using OrvixEngine::UI::Image;

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::ImageType, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(Simple, Sliced, Tiled, Filled);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::FillMode, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(Horizontal, Vertical, Radial90, Radial180, Radial360);
}

// The three interfaces are how callers reach the layout sizes, IsHitValid and OnAfterDeserialize.
// Field names are given as strings and partly differ from the C++ names, as with the static
// arrays.
ORVIX_SCRIPT_CLASS(Image, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::ClippableGraphic>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Image"), 11);
    });
    builder.Interface<OrvixEngine::UI::ILayoutItem>();
    builder.Interface<OrvixEngine::IRaycastFilter>();
    builder.Interface<OrvixEngine::ISerializationCallbackReceiver>();
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("s_SliceGridPositions", &ORVIX_SELF::sliceGridPositions,
                        kScriptFieldPrivate);
    builder.StaticField("s_SliceGridUVs", &ORVIX_SELF::sliceGridUVs, kScriptFieldPrivate);
    builder.StaticField("s_FillQuadPositions", &ORVIX_SELF::fillQuadPositions, kScriptFieldPrivate);
    builder.StaticField("s_FillQuadUVs", &ORVIX_SELF::fillQuadUVs, kScriptFieldPrivate);
    builder.Field("m_Sprite", &ORVIX_SELF::m_Sprite, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::FormerlySerializedAsAttribute>(+[]() -> System::Object* {
            return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(ORVIX_STR("m_Frame"));
        });
    // Has no SerializeField attribute, unlike the sprite above, so it is run-time state that
    // scripts set anew.
    builder.Field("m_OverrideSprite", &ORVIX_SELF::m_OverrideSprite, kScriptFieldPrivate);
    builder.Field("m_ImageType", &ORVIX_SELF::m_ImageType, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_KeepAspect", &ORVIX_SELF::m_KeepAspect, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_DrawCenter", &ORVIX_SELF::m_DrawCenter, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_FillMode", &ORVIX_SELF::m_FillMode, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_FillFraction", &ORVIX_SELF::m_FillFraction, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::InspectorRangeAttribute>(+[]() -> System::Object* {
            return ScriptNew<OrvixEngine::InspectorRangeAttribute>(0.0f, 1.0f);
        });
    builder.Field("m_Clockwise", &ORVIX_SELF::m_Clockwise, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_FillStart", &ORVIX_SELF::m_FillStart, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_HitAlphaThreshold", &ORVIX_SELF::m_HitAlphaThreshold, kScriptFieldPrivate);
    builder.Field("m_TileLimitReported", &ORVIX_SELF::m_TileLimitReported, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(
        get_sprite, set_sprite, get_overrideSprite, set_overrideSprite, get_imageType,
        set_imageType, get_keepAspect, set_keepAspect, get_drawCenter, set_drawCenter, get_fillMode,
        set_fillMode, get_fillFraction, set_fillFraction, get_clockwise, set_clockwise,
        get_fillStart, set_fillStart, get_hitAlphaThreshold, set_hitAlphaThreshold,
        get_activeSprite, get_hasSliceBorder, get_pixelsPerCanvasUnit, CalculateHorizontalInput,
        CalculateVerticalInput, get_minWidth, get_preferredWidth, get_flexibleWidth, get_minHeight,
        get_preferredHeight, get_flexibleHeight, get_layoutPriority, IsHitValid, OnBeforeSerialize,
        OnAfterDeserialize, ComputeDrawRect, BuildSimpleMesh, FitBordersToRect, BuildSlicedMesh,
        BuildTiledMesh, BuildFilledMesh, CutRadially, CutQuadCorner, MapToSpritePixels);
    ORVIX_OVERRIDES(get_mainTexture, MatchNativeSize);
    // Graphic has two methods of this name; the member pointer settles that the one taking a
    // VertexHelper is overridden.
    builder.Override<&Image::OnPopulateMesh_Impl>("OnPopulateMesh");
}
} // namespace
