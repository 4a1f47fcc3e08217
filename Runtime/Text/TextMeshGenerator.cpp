// The text mesh generator cache: lookups compare every setting linearly over
// the cache; a miss lays the text out once into a hidden mesh.
#include "Runtime/Text/TextMeshGenerator.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerationState.h"
#include "Runtime/UI/UIVertex.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace TextRenderingPrivate
{
namespace
{
// Position, colour and first texture coordinate.
constexpr std::uint32_t kTextMeshChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
// Channel numbers 0, 2 and 3 give 1 + 4 + 8 = 13, so renumbering a shader channel stops the build
// here.
static_assert(kTextMeshChannels == 13, "text meshes carry channels 0, 2 and 3");
// Hidden, not saved and not unloaded.
constexpr int kTextMeshHideFlags = 61;
// Material 0's index list stays on the stack up to this many bytes.
constexpr std::size_t kStackIndexBytes = 2000;

// Owns the generators. The vector holds pointers, so a generator handed out by Get keeps its
// address when the vector grows.
std::vector<std::unique_ptr<TextMeshGenerator>>& GeneratorCache()
{
    static std::vector<std::unique_ptr<TextMeshGenerator>> s_Cache;
    return s_Cache;
}

// Without a time manager the frame is 0, both when stamping a generator and when computing its
// age.
int CurrentTextFrame()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}


} // namespace

// The mesh is held by instance ID and looked up again, so one that is already gone is not
// destroyed twice.
TextMeshGenerator::~TextMeshGenerator()
{
    if (Object* mesh = FindObjectInInstanceIDMap(m_Mesh))
        DestroyObjectNow(mesh);
}

// Null until BuildMesh has stored an ID, and again once that mesh is gone; BuildMesh then creates
// a new one.
Mesh* TextMeshGenerator::GetMesh() const
{
    return dynamic_cast<Mesh*>(FindObjectInInstanceIDMap(m_Mesh));
}

int TextMeshGenerator::GetCacheSize()
{
    return static_cast<int>(GeneratorCache().size());
}

// Expects settings already normalised by Get, because the stored fields hold normalised values.
// The text is compared after the cheaper font, anchor and float tests.
bool TextMeshGenerator::Matches(const UTF16String& text, InstanceID font, int anchor, int alignment, bool richText,
                                bool pixelCorrect, ColorRGBA32 color, int fontSize, float wrapWidth, float tabSize,
                                float lineSpacing, float bestFitRatio, int fontStyle) const
{
    if (m_Font != font)
        return false;
    // kDontCare skips the alignment test as well, so a hit may have any anchor and any alignment.
    if (anchor != kDontCare && (anchor != m_Anchor || alignment != m_Alignment))
        return false;
    // Exact float comparison: a wrap width that differs only in its last bit is a different entry.
    if (m_WrapWidth != wrapWidth || m_TabSize != tabSize || m_LineSpacing != lineSpacing)
        return false;
    // A negative length counts as empty. Equal lengths are checked first so that memcmp stays
    // inside both buffers, and an empty text skips memcmp altogether.
    const std::size_t length = static_cast<std::size_t>(std::max(text.GetLength(), 0));
    if (m_Text.size() != length ||
        (length != 0 && std::memcmp(m_Text.data(), text.GetText(), length * sizeof(std::uint16_t)) != 0))
        return false;
    return m_FontSize == fontSize && m_BestFitRatio == bestFitRatio && m_FontStyle == fontStyle &&
           m_RichText == richText && m_PixelCorrect == pixelCorrect && m_Color == color;
}

// Normalises font, size, style and alignment, then searches the cache, then generates on a miss.
// The order matters: searching with raw values would miss entries stored with normalised ones. The
// cache owns the result, which stays valid until PurgeUnused or Flush removes it.
TextMeshGenerator* TextMeshGenerator::Get(const UTF16String& text, Font* font, int anchor, int alignment,
                                          bool richText, bool pixelCorrect, ColorRGBA32 color, int fontSize,
                                          float wrapWidth, float tabSize, float lineSpacing, float bestFitRatio,
                                          int fontStyle)
{
    if (font == nullptr)
        font = GetDefaultFont();
    bool warnOverride = false;
    if (font != nullptr && !font->IsDynamic())
    {
        // Noted before the values are zeroed. Zeroing lets requests that differ only in
        // unsupported overrides share one entry.
        warnOverride = fontSize != 0 || fontStyle != 0;
        fontSize = 0;
        fontStyle = 0;
    }
    // Clamped before the search, so two sizes above the maximum find the same entry.
    fontSize = std::min(fontSize, Font::kMaxFontSize);
    // For example kMiddleRight is 5, in the right column, so automatic alignment becomes kRight
    // and shares its entry with an explicit kRight request. kDontCare has no column and is left
    // out.
    if (alignment == kAlignAuto && anchor >= kUpperLeft && anchor <= kLowerRight)
        alignment = AlignmentOfAnchor(anchor);

    const InstanceID fontID = font != nullptr ? font->GetInstanceID() : kInstanceIDNone;
    const int frame = CurrentTextFrame();
    // The first match wins. New entries go to the back, so a kDontCare request gets the oldest one
    // that fits.
    for (const std::unique_ptr<TextMeshGenerator>& generator : GeneratorCache())
    {
        if (generator->Matches(text, fontID, anchor, alignment, richText, pixelCorrect, color, fontSize, wrapWidth,
                               tabSize, lineSpacing, bestFitRatio, fontStyle))
        {
            // Refreshing the stamp on a hit is what keeps a text in use from being purged.
            generator->m_LastUsedFrame = frame;
            return generator.get();
        }
    }

    // Reached only on a miss, so drawing the same text again does not repeat the warning while its
    // entry is cached.
    if (warnOverride)
        ReportLogMessage("Font size and style overrides are only supported for dynamic fonts.", 0, __FILE__,
                         __LINE__, kLogModeWarning, fontID);
    std::unique_ptr<TextMeshGenerator> generator = std::make_unique<TextMeshGenerator>(CreationKey());
    generator->m_Font = fontID;
    // A stored anchor has to be a real one, since GetAnchorOffset has no case for kDontCare.
    generator->m_Anchor = anchor == kDontCare ? kUpperLeft : anchor;
    generator->m_PixelCorrect = pixelCorrect;
    generator->m_WrapWidth = wrapWidth;
    generator->m_Alignment = alignment;
    generator->m_LineSpacing = lineSpacing;
    generator->m_TabSize = tabSize;
    generator->m_RichText = richText;
    generator->m_FontSize = fontSize;
    generator->m_BestFitRatio = bestFitRatio;
    generator->m_FontStyle = fontStyle;
    generator->m_Color = color;
    // The generator keeps its own copy: Matches compares against it later and GetCursorPosition
    // takes its length as the upper limit.
    if (text.GetLength() > 0)
        generator->m_Text.assign(text.GetText(), text.GetText() + text.GetLength());
    generator->Generate();
    generator->m_LastUsedFrame = frame;
    // The move empties the local pointer, so the result is read back from the cache.
    GeneratorCache().push_back(std::move(generator));
    return GeneratorCache().back().get();
}

// Lays the text out in temporary vertices and copies them into the mesh before returning. When the
// font cannot be found, no mesh is built and the cursor list stays empty.
void TextMeshGenerator::Generate()
{
    Font* font = PPtr<Font>(m_Font).Get();
    if (font == nullptr)
        return;
    const int length = static_cast<int>(m_Text.size());
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    // Four vertices per character plus four spare: 10 characters take 44.
    vertices.resize(static_cast<std::size_t>(4 * length + 4));

    // The height is the largest float, so only the wrap width constrains the layout.
    TextMeshGenerationState state(vertices.data(), static_cast<int>(vertices.size()), m_Text.data(), length, *font,
                                  m_Color, m_FontSize, Vector2f(m_WrapWidth, std::numeric_limits<float>::max()),
                                  m_RichText, m_FontStyle, 1.0f, m_LineSpacing, m_BestFitRatio, m_Alignment,
                                  static_cast<int>(m_TabSize), m_PixelCorrect, false);
    // Has to come before GetCharacterLimit, which it sets. Its result says whether one line fits
    // the height, which is of no interest with an unlimited height.
    state.Prepare();

    // Material 0 is the common case: its list lives on the stack for short
    // texts, in temporary memory otherwise.
    const std::size_t indexCount = static_cast<std::size_t>(state.GetCharacterLimit()) * 6;
    // The layout state points into this array, so the list has to be consumed before Generate
    // returns; BuildMesh does that below.
    alignas(16) std::uint16_t stackIndices[kStackIndexBytes / sizeof(std::uint16_t)];
    dynamic_array<std::uint16_t>& materialZero = state.GetIndices(0);
    // Each character takes 6 indices, or 12 bytes. 165 characters need 1980 + 15 = 1995 bytes and
    // use the stack; 166 need 2007 and go to temporary memory.
    if (indexCount * sizeof(std::uint16_t) + 15 < kStackIndexBytes)
    {
        // Hands over the full range as capacity, then empties the list so that Run appends from
        // the start.
        materialZero.assign_external(stackIndices, stackIndices + indexCount);
        materialZero.resize(0);
    }
    else
    {
        dynamic_array<std::uint16_t> heapIndices(kMemTempAlloc);
        // Reserved for one quad per character, so appending does not reallocate during Run.
        heapIndices.reserve(indexCount);
        materialZero = std::move(heapIndices);
    }

    state.Run();
    // Set before BuildMesh, which derives the mesh's bounding box from it.
    m_Bounds = state.GetBounds();
    BuildMesh(state, vertices.data());
}

// Reuses the existing mesh when there is one. An early return leaves the cursor positions unset,
// and GetCursorPosition then answers with the anchor offset alone.
void TextMeshGenerator::BuildMesh(const TextMeshGenerationState& state, const UIVertex* vertices)
{
    Mesh* mesh = GetMesh();
    if (mesh != nullptr)
        mesh->Clear(true);
    else
    {
        mesh = NewObjectOfClass<Mesh>(kMemFont, kCreateObjectDefault);
        if (mesh == nullptr)
            return;
        mesh->AllocateInstanceID();
        mesh->Reset();
        mesh->OnAfterLoad(kAfterLoadCreatedAtRuntime);
        mesh->SetHideFlags(kTextMeshHideFlags);
        mesh->SetUpdateHint();
        // Remembering the ID is what lets GetMesh and the destructor find the mesh later.
        m_Mesh = mesh->GetInstanceID();
    }

    // The number of vertices actually written, which can be less than the size of the temporary
    // array.
    const std::uint32_t count = static_cast<std::uint32_t>(state.GetVertexCount());
    mesh->ResizeVertices(count, kTextMeshChannels);
    // The colour bytes are the same in both orders here: only the flag follows
    // the device.
    mesh->ConvertColorsToDeviceOrder(false);
    // Fetched after the resize, because the pointers address the resized vertex storage.
    const VertexChannelPointer positions = mesh->GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3);
    const VertexChannelPointer colors = mesh->GetChannelPointer(kShaderChannelColor, kVertexFormatColor, 4);
    const VertexChannelPointer uvs = mesh->GetChannelPointer(kShaderChannelTexCoord0, kVertexFormatFloat, 2);
    // Null pointers are acceptable for an empty text: the loop copies nothing, and the submeshes
    // and bounds are still set.
    if (count != 0 && (positions.pointer == nullptr || colors.pointer == nullptr || uvs.pointer == nullptr))
    {
        ReportLogMessage("Text mesh has no room for its vertices.", 0, __FILE__, __LINE__, kLogModeError,
                         mesh->GetInstanceID());
        return;
    }
    // The strides are in bytes and the mesh layout differs from UIVertex, so each channel is
    // copied on its own. Only the first two floats of uv0 are taken.
    for (std::uint32_t v = 0; v < count; ++v)
    {
        std::memcpy(static_cast<std::uint8_t*>(positions.pointer) + v * positions.stride, &vertices[v].position,
                    sizeof(Vector3f));
        std::memcpy(static_cast<std::uint8_t*>(colors.pointer) + v * colors.stride, &vertices[v].color,
                    sizeof(ColorRGBA32));
        std::memcpy(static_cast<std::uint8_t*>(uvs.pointer) + v * uvs.stride, vertices[v].uv0, 2 * sizeof(float));
    }

    const int materials = state.GetMaterialCount();
    // The submeshes have to exist before SetIndices fills them. A material without triangles keeps
    // its empty submesh, so submesh and material numbers stay equal.
    mesh->SetSubMeshCount(static_cast<std::uint32_t>(materials), false);
    for (int m = 0; m < materials && m < kMaxTextMaterials; ++m)
    {
        const dynamic_array<std::uint16_t>& indices = state.GetIndices(m);
        if (!indices.empty())
            mesh->SetIndices(indices.data(), static_cast<std::uint32_t>(indices.size()), static_cast<std::uint32_t>(m),
                             kPrimitiveTriangles, Mesh::kIndicesUInt16);
    }

    // The box takes a centre and half sizes: y = 0 with height 30 gives centre 15 and half size
    // 15. The text is flat, so depth is 0.
    const float x0 = m_Bounds.x, x1 = m_Bounds.x + m_Bounds.width;
    const float y0 = m_Bounds.y, y1 = m_Bounds.y + m_Bounds.height;
    mesh->SetLocalAABB(
        AABB(Vector3f((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0.0f), Vector3f((x1 - x0) * 0.5f, (y1 - y0) * 0.5f, 0.0f)));
    // The vertices were written through raw pointers, so the mesh has to be told which channels
    // changed.
    mesh->SetChannelsDirty(kTextMeshChannels, true);

    // Copied because the layout state ends with Generate, while cursor queries come later.
    m_CursorPositions = state.GetCursorPositions();
}

// Horizontally only the rectangle's left, centre or right is used and the text width is not
// subtracted. Vertically the text height is: with y = 10, height 100 and a text 30 high, middle is
// (10 + 110 - 30) / 2 = 45 and lower is 80.
Vector2f TextMeshGenerator::GetAnchorOffset(const TextMeshGenerator& generator, const Rectf& rect)
{
    const float boundsHeight = generator.m_Bounds.height;
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const float middle = (y + (y + h) - boundsHeight) * 0.5f;
    const float lower = y + h - boundsHeight;
    Vector2f offset;
    switch (generator.m_Anchor)
    {
        case kUpperLeft: offset = Vector2f(x, y); break;
        case kUpperCenter: offset = Vector2f(x + w * 0.5f, y); break;
        case kUpperRight: offset = Vector2f(x + w, y); break;
        case kMiddleLeft: offset = Vector2f(x, middle); break;
        case kMiddleCenter: offset = Vector2f(x + w * 0.5f, middle); break;
        case kMiddleRight: offset = Vector2f(x + w, middle); break;
        case kLowerLeft: offset = Vector2f(x, lower); break;
        case kLowerCenter: offset = Vector2f((x + (x + w)) * 0.5f, lower); break;
        case kLowerRight: offset = Vector2f(x + w, lower); break;
        default: break;
    }
    if (generator.m_PixelCorrect)
        offset = Vector2f(RoundToPixel(offset.x), RoundToPixel(offset.y));
    return offset;
}

// Accepts any index: negative ones become 0, and those past the end give the last cursor position.
Vector2f TextMeshGenerator::GetCursorPosition(const TextMeshGenerator& generator, const Rectf& rect, int index)
{
    const Vector2f offset = GetAnchorOffset(generator, rect);
    if (generator.m_CursorPositions.empty())
        return offset;
    if (index < 0)
        index = 0;
    else
    {
        index = std::min(index, static_cast<int>(generator.m_Text.size()));
        // Index 16,382 gives 65,532 and passes; 16,383 gives 65,536 and is pulled back to the
        // layout's character limit.
        if (4 * index + 4 > 65535)
            index = kMaxTextCharacters;
    }
    // The layout may have recorded fewer positions than the text has characters, so the list's own
    // size has the last word.
    index = std::min(index, static_cast<int>(generator.m_CursorPositions.size()) - 1);
    const Vector2f& cursor = generator.m_CursorPositions[static_cast<std::size_t>(index)];
    return Vector2f(cursor.x + offset.x, cursor.y + offset.y);
}

// Scales the font's line spacing by the size ratio: spacing 20 at font size 16 becomes 40 at size
// 32. If either size is 0, the spacing is used unscaled.
float TextMeshGenerator::LineHeightOfFontSize() const
{
    const Font* font = PPtr<Font>(m_Font).Get();
    if (font == nullptr)
        return 0.0f;
    float height = font->m_LineSpacing;
    if (m_FontSize != 0 && font->m_FontSize != 0)
        height = static_cast<float>(std::min(m_FontSize, Font::kMaxFontSize)) * font->m_LineSpacing /
                 static_cast<float>(font->m_FontSize);
    return m_PixelCorrect ? RoundToPixel(height) : height;
}

// Binary search over the cursor positions, which relies on them being ordered by line and then
// from left to right. It picks the line first, then the cursor nearest in x.
int TextMeshGenerator::GetCursorIndexAtPosition(const TextMeshGenerator& generator, const Rectf& rect,
                                                const Vector2f& point)
{
    const Vector2f offset = GetAnchorOffset(generator, rect);
    const float dx = point.x - offset.x;
    const float dy = point.y - offset.y;
    // A cursor's line contains the point when top < at.y <= dy. With line height 20 and dy = 25,
    // top is 5, so the line at 0 is too early, the one at 20 matches and the one at 40 is too
    // late.
    const float top = dy - generator.LineHeightOfFontSize();
    const std::vector<Vector2f>& positions = generator.m_CursorPositions;
    const int count = static_cast<int>(positions.size());
    int lo = 0, hi = count - 1;
    for (;;)
    {
        // The search ran out: a point above the text gives 0, one below it gives the last index,
        // and an empty list gives 0.
        if (lo > hi)
            return std::max(hi, 0);
        const int mid = (lo + hi) >> 1;
        const Vector2f& at = positions[static_cast<std::size_t>(mid)];
        if (at.y <= top)
        {
            lo = mid + 1;
            continue;
        }
        if (at.y > dy)
        {
            hi = mid - 1;
            continue;
        }
        // The border between two cursors is their midpoint: with cursors at 10 and 20, x = 17 lies
        // past 15 and moves on. A neighbour on another line is replaced by a far-off x, so a point
        // beyond the line's end stays on that line. The last cursor is its own neighbour.
        const Vector2f& next = positions[static_cast<std::size_t>(mid + 1 < count ? mid + 1 : mid)];
        const float nextX = next.y == at.y ? next.x : 10000.0f;
        if ((at.x + nextX) * 0.5f < dx)
        {
            lo = mid + 1;
            continue;
        }
        // The same test towards the left. The first cursor is its own neighbour, so a point left
        // of it ends the search with index 0.
        const Vector2f& previous = positions[static_cast<std::size_t>(mid > 0 ? mid - 1 : 0)];
        const float previousX = previous.y == at.y ? previous.x : -10000.0f;
        if ((at.x + previousX) * 0.5f > dx)
        {
            hi = mid - 1;
            continue;
        }
        return mid;
    }
}

// Invalidates pointers from Get for the entries it removes, and destroys their meshes through the
// destructor.
void TextMeshGenerator::PurgeUnused()
{
    std::vector<std::unique_ptr<TextMeshGenerator>>& cache = GeneratorCache();
    const int frame = CurrentTextFrame();
    // Runs backwards so that erasing an entry shifts only those already visited.
    for (std::size_t i = cache.size(); i-- > 0;)
    {
        if (frame - cache[i]->m_LastUsedFrame > kPurgeAfterFrames)
            cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Drops every generator, newest first, and its mesh with it; no pointer from an earlier Get may be
// used afterwards.
void TextMeshGenerator::Flush()
{
    std::vector<std::unique_ptr<TextMeshGenerator>>& cache = GeneratorCache();
    while (!cache.empty())
        cache.pop_back();
}
} // namespace TextRenderingPrivate
