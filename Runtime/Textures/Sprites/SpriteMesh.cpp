// Tight sprite meshes over the outline tracer and its tessellation.
#include "Runtime/Textures/Sprites/SpriteMesh.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Core/Outline/OutlineGenerator.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// An extrude request above this is cut down to it, so 40 becomes 32, while 0 is raised to 1 where
// the value is used.
constexpr std::uint32_t kMaxSpriteExtrude = 32;
// 16-bit indices address this many vertices.
constexpr std::size_t kMaxSpriteMeshVertices = 65536;
} // namespace

bool GetPixelBoundsOfRect(int textureWidth, int textureHeight, const Rectf& rect, int& x0, int& y0,
                          int& x1, int& y1)
{
    // Rounding outward keeps partly covered pixels: x 10.3 with width 5.2 spans 10.3 to 15.5, so
    // x0 is 10 and x1 is 16.
    x0 = static_cast<int>(std::floor(rect.x));
    y0 = static_cast<int>(std::floor(rect.y));
    x1 = static_cast<int>(std::ceil(rect.x + rect.width));
    y1 = static_cast<int>(std::ceil(rect.y + rect.height));
    // The test uses the far edges before they are limited to the texture. On a 64-pixel-wide
    // texture an edge of 65 passes and is then cut to 64, while 66 counts as outside. The four
    // outputs are written in both cases.
    const bool outside = x0 < 0 || y0 < 0 || x1 > textureWidth + 1 || y1 > textureHeight + 1;
    x1 = std::min(x1, textureWidth);
    y1 = std::min(y1, textureHeight);
    return outside;
}

void GenerateSpriteMesh(Texture2D* texture, const Rectf& rect, const Vector2f& pivotOffset,
                        int alphaTolerance, bool holeDetection, std::uint32_t extrude,
                        int simplificationMode, dynamic_array<dynamic_array<Vector2f>>* outlines,
                        float pixelsToUnits, float detail, dynamic_array<SpriteVertex>* vertices,
                        dynamic_array<std::uint16_t>& indices, Rectf* coveredRect,
                        Vector4f* uvTransform)
{
    if (texture == nullptr)
        return;
    const int width = texture->GetDataWidth();
    const int height = texture->GetDataHeight();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Non-finite rectangles convert to nonsense ints; refuse them first.
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height) || std::fabs(rect.x) > 1e7f || std::fabs(rect.y) > 1e7f ||
        std::fabs(rect.width) > 1e7f || std::fabs(rect.height) > 1e7f)
        return;
    if (GetPixelBoundsOfRect(width, height, rect, x0, y0, x1, y1))
        return;
    // A zero or negative rect size can still pass the bounds check, so the window size is tested
    // separately before it is used to size arrays.
    const int windowWidth = x1 - x0;
    const int windowHeight = y1 - y0;
    if (windowWidth <= 0 || windowHeight <= 0 || width <= 0 || height <= 0)
        return;

    dynamic_array<ColorRGBA32> window(kMemDefault);
    dynamic_array<ColorRGBA32> whole(kMemDefault);
    window.resize(static_cast<std::size_t>(windowWidth) * static_cast<std::size_t>(windowHeight));
    whole.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The read fills an array for all of level 0, so the sprite's window has to be cut out of it
    // afterwards.
    if (!texture->GetPixels32(0, whole.data(), static_cast<int>(whole.size())))
    {
        ReportLogMessage("Sprite outline generation failed - could not read texture pixel data. "
                         "Did you forget to "
                         "make the texture readable?",
                         0, __FILE__, __LINE__, kLogModeError, 0);
        return;
    }
    // Rows are copied one by one because the two arrays have different strides. With a
    // 64-pixel-wide texture, x0 10 and y0 2, the first row starts at element 2 * 64 + 10 = 138.
    for (int row = 0; row < windowHeight; ++row)
        std::memcpy(&window[static_cast<std::size_t>(row) * windowWidth],
                    &whole[static_cast<std::size_t>(y0 + row) * width + x0],
                    static_cast<std::size_t>(windowWidth) * sizeof(ColorRGBA32));
    // The full-size copy is released before tracing, so it does not sit in memory beside the
    // outline and mesh data.
    whole.clear_dealloc();

    const int extrudeValue =
        extrude == 0 ? 1 : static_cast<int>(std::min(extrude, kMaxSpriteExtrude));
    // Detail from 0 to 1 is turned round for the generator, so 0.25 is passed as 0.75 and values
    // above 1 become 0. A negative value goes through unchanged.
    const float detailValue = detail >= 0.0f ? 1.0f - std::clamp(detail, 0.0f, 1.0f) : detail;
    // No output has been written up to this point, so a failed trace leaves every one of them as
    // the caller had it.
    OutlineGenerator generator;
    if (!GenerateOutlines(generator, reinterpret_cast<const std::uint8_t*>(window.data()),
                          window.size() * sizeof(ColorRGBA32), windowWidth, windowHeight,
                          alphaTolerance, holeDetection ? kOutlineKeepHoles : 0u, extrudeValue,
                          simplificationMode, detailValue, 1.0f))
        return;

    // The pivot is measured in window pixels, the space of the traced points: half the window,
    // plus the offset, less the fraction that flooring removed from rect.x. A window 20 wide with
    // no offset gives 10.
    const float pivotX = windowWidth * 0.5f + pivotOffset.x - (rect.x - static_cast<float>(x0));
    const float pivotY = windowHeight * 0.5f + pivotOffset.y - (rect.y - static_cast<float>(y0));
    // Holds a scale and an offset per axis. For a rect on whole pixels, position * scale + offset
    // gives the texture pixel: with rect.x 40, pivotX 10 and 100 pixels per unit, position 0.2
    // maps to 20 + 50 = 70.
    if (uvTransform != nullptr)
        *uvTransform = Vector4f(pixelsToUnits, pivotX + rect.x, pixelsToUnits, pivotY + rect.y);

    const int pathCount = generator.GetOutlineCount();
    if (outlines != nullptr)
    {
        outlines->resize(static_cast<std::size_t>(pathCount));
        for (int i = 0; i < pathCount; ++i)
        {
            const OutlinePath path = GetOutline(generator, i);
            dynamic_array<Vector2f>& points = (*outlines)[static_cast<std::size_t>(i)];
            points.clear();
            points.reserve(path.m_Vertices.size());
            for (const OutlineVertex& vertex : path.m_Vertices)
                points.push_back(Vector2f((vertex.x - pivotX) / pixelsToUnits,
                                          (vertex.y - pivotY) / pixelsToUnits));
        }
    }

    // The index array is a reference, yet it is filled only together with the vertices; with null
    // vertices it stays untouched.
    if (vertices != nullptr)
    {
        dynamic_array<Vector2f> meshVertices(kMemDefault);
        dynamic_array<std::int32_t> meshIndices(kMemDefault);
        // Wider meshes would have their indices cut to 16 bits: keep the old arrays.
        if (TessellateOutlines(generator, meshVertices, meshIndices) && !meshIndices.empty() &&
            meshVertices.size() <= kMaxSpriteMeshVertices)
        {
            // Both arrays are emptied only once tessellation has succeeded, so indices never end
            // up paired with vertices of another mesh.
            vertices->clear();
            indices.clear();
            indices.reserve(meshIndices.size());
            // Reading the list backwards flips the winding of each triangle while keeping its
            // corners together: 0,1,2,3,4,5 becomes 5,4,3 and 2,1,0.
            for (std::size_t i = meshIndices.size(); i-- > 0;)
                indices.push_back(static_cast<std::uint16_t>(meshIndices[i]));
            vertices->reserve(meshVertices.size());
            for (const Vector2f& point : meshVertices)
            {
                SpriteVertex vertex;
                vertex.pos = Vector3f((point.x - pivotX) / pixelsToUnits,
                                      (point.y - pivotY) / pixelsToUnits, 0.0f);
                // Texture coordinates are left at zero here; uvTransform carries what is needed to
                // derive them from the positions.
                vertex.uv = Vector2f(0.0f, 0.0f);
                vertices->push_back(vertex);
            }
        }
    }

    // Without an outline rectangle the whole window is reported, starting at 0,0 and not at the
    // sprite's place in the texture.
    if (coveredRect != nullptr)
    {
        Rectf bounds;
        if (GetOutlinesRect(generator, bounds))
            *coveredRect = bounds;
        else
            *coveredRect = Rectf(0.0f, 0.0f, static_cast<float>(windowWidth),
                                 static_cast<float>(windowHeight));
    }
}
