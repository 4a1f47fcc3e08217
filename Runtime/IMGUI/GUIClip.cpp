/*
 * Keeps the stack of nested GUI clips and the matrix over it, and turns the event's mouse from
 * absolute coordinates into those of the top clip. BeginClipPass stores the absolute mouse and
 * pushes the root entry, Push and Pop change the top, and EndClipPass or ClearStack hands the
 * absolute mouse back. Each change of the top or the matrix ends in Apply, which starts again from
 * the stored absolute mouse, so rounding does not build up over nested clips.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
Rectf s_GUIClipRect;

void LogClipError(const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
}

GUIClipState& Clip()
{
    return GetGUIState().clip;
}

// m x (p, 0, 1) divided by its w; (0, 0) when w is about 0.
Vector2f TransformPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const float x = m[0] * p.x + m[4] * p.y + m[12];
    const float y = m[1] * p.x + m[5] * p.y + m[13];
    const float w = m[3] * p.x + m[7] * p.y + m[15];
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(x / w, y / w);
}

Vector2f UnclipFrom(const GUIClipState& clip, const GUIClipEntry& top, const Vector2f& point)
{
    // The matrix is undone first, because the clip rects are kept in the space before it. With an
    // identity matrix, physical x 100 and scroll -20, a point at 130 becomes 50.
    const Vector2f q = TransformPoint(clip.inverseMatrix, point);
    return Vector2f(q.x - top.physicalRect.x - top.scrollOffset.x,
                    q.y - top.physicalRect.y - top.scrollOffset.y);
}

bool Contains(const Rectf& r, const Vector2f& p)
{
    // Left and top edges count as inside, right and bottom do not, so touching rects do not both
    // claim a point and an empty rect contains none.
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// Puts the whole transform into the projection: the GUI matrix, then the placement, then the ortho
// range. The viewport has the size of the full target while the ortho range is only as wide as the
// clip, so k shrinks the content by the ratio the viewport stretches it. With an 800 wide target
// and a 200 wide clip, k.x is 0.25 and the stretch is 4, which leaves one unit per pixel at
// pixelsPerPoint 1.
void LoadDeviceTransform(const GUIClipState& clip, const GUIClipEntry& top)
{
    if (!IsGfxDevicePresent())
        return;
    GfxDevice& device = GetGfxDevice();
    const Vector2f size(std::max(top.physicalRect.width, 0.0f),
                        std::max(top.physicalRect.height, 0.0f));
    const Vector2f origin(top.physicalRect.x - top.renderOffset.x,
                          top.physicalRect.y - top.renderOffset.y);
    float width = 0.0f;
    float height = 0.0f;
    if (const RenderTexture* target = GetActiveRenderTexture())
    {
        width = static_cast<float>(target->GetWidth());
        height = static_cast<float>(target->GetHeight());
    }
    else if (const ScreenManager* screen = GetScreenManager())
    {
        width = static_cast<float>(screen->GetWidth());
        height = static_cast<float>(screen->GetHeight());
    }
    const Vector2f k(size.x / width, size.y / height);
    const Vector2f a = TransformPoint(clip.matrix, origin);
    Matrix4x4f placement;
    placement.SetTRS(Vector3f(k.x * a.x, k.y * a.y, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
                     Vector3f(k.x, k.y, 1.0f));
    GfxRectInt viewport;
    viewport.width = static_cast<std::int32_t>(width);
    viewport.height = static_cast<std::int32_t>(height);
    device.SetViewport(viewport);

    const Vector2f b =
        TransformPoint(clip.matrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    const Vector2f scaled(k.x * b.x, k.y * b.y);
    const float pixelsPerPoint = GetGUIState().pixelsPerPoint;
    Matrix4x4f projection;
    // Dividing by pixelsPerPoint narrows the range: at 2, a 200 wide clip covers 100 units and its
    // content appears twice as large.
    projection.SetOrtho(scaled.x, scaled.x + top.physicalRect.width / pixelsPerPoint,
                        scaled.y + top.physicalRect.height / pixelsPerPoint, scaled.y, -1.0f,
                        100.0f);
    projection *= placement;
    projection *= clip.matrix;
    ApplyHalfTexelOffset(false, projection);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    device.SetViewMatrix(identity.SetIdentity());
    GUIClip::SetGUIClipRect(clip.visibleRect);
}
} // namespace

namespace GUIClip
{
namespace
{
void RestoreAbsoluteMouse(InputEventRecord& event)
{
    const GUIClipState& clip = Clip();
    // The delta is rebuilt from the two stored positions, since Apply may have rewritten the
    // event's own in clip coordinates.
    event.delta = clip.absoluteMouse - clip.previousAbsoluteMouse;
    event.mousePosition = clip.absoluteMouse;
}
} // namespace

void Push(InputEventRecord& event, const Rectf& screenRect, const Vector2f& scrollOffset,
          const Vector2f& renderOffset, bool resetOffset)
{
    GUIClipState& clip = Clip();
    if (clip.stack.empty())
    {
        LogClipError("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipEntry parent = clip.stack.back();
    const Rectf& p = parent.physicalRect;
    const float absoluteLeft = screenRect.x + p.x + parent.scrollOffset.x;
    const float absoluteTop = screenRect.y + p.y + parent.scrollOffset.y;
    const float left = std::max(absoluteLeft, p.x);
    const float top = std::max(absoluteTop, p.y);
    const float right = std::min(absoluteLeft + screenRect.width, p.x + p.width);
    const float bottom = std::min(absoluteTop + screenRect.height, p.y + p.height);

    Vector2f scroll = scrollOffset;
    // What is cut on the left goes into the scroll as a negative amount, so the content keeps its
    // place. With a parent at 0 and no scroll, a rect at x -20 and width 50 gets left 0, width 30
    // and scroll -20.
    if (absoluteLeft - p.x < 0.0f)
        scroll.x += absoluteLeft - p.x;
    if (absoluteTop - p.y < 0.0f)
        scroll.y += absoluteTop - p.y;

    GUIClipEntry entry;
    // A rect wholly outside the parent gets size 0, not a negative one: left 150 against a right
    // edge of 100 gives width 0.
    entry.physicalRect =
        Rectf(left, top, std::max(right, left) - left, std::max(bottom, top) - top);
    entry.screenRect = screenRect;
    entry.scrollOffset = scroll;
    entry.globalScrollOffset = scroll + parent.globalScrollOffset;
    // With resetOffset the value cancels the physical origin and scroll in LoadDeviceTransform, so
    // the content's place on the target no longer depends on where the clip lies. Otherwise the
    // offsets add up through the parents.
    entry.renderOffset =
        resetOffset ? Vector2f(scroll.x + left + renderOffset.x, scroll.y + top + renderOffset.y)
                    : parent.renderOffset + renderOffset;
    clip.stack.push_back(entry);
    Apply(event, clip.stack.back());
}

void Pop(InputEventRecord& event)
{
    GUIClipState& clip = Clip();
    if (clip.stack.size() < 2)
    {
        LogClipError("Invalid GUIClip stack popping");
        return;
    }
    clip.stack.pop_back();
    Apply(event, clip.stack.back());
}

void BeginClipPass(InputEventRecord& event)
{
    GUIClipState& clip = Clip();
    clip.absoluteMouse = event.mousePosition;
    clip.previousAbsoluteMouse = event.mousePosition - event.delta;
    clip.matrix.SetIdentity();
    clip.inverseMatrix.SetIdentity();
    clip.stack.clear();
    GUIClipEntry root;
    // Position and scroll cancel out, so the root's content coordinates equal the absolute ones:
    // mouse x 50 gives 50 + 10000 - 10000 = 50.
    root.physicalRect = Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
    root.screenRect = root.physicalRect;
    root.scrollOffset = Vector2f(10000.0f, 10000.0f);
    clip.stack.push_back(root);
    Apply(event, clip.stack.back());
}

void EndClipPass(InputEventRecord& event)
{
    GUIClipState& clip = Clip();
    if (event.type != kEventIgnore && event.type != kEventUsed)
    {
        if (clip.stack.empty())
        {
            LogClipError("GUI Error: You are popping more GUIClips than you are pushing. Make sure "
                         "they are balanced)");
            return;
        }
        if (clip.stack.size() >= 2)
            LogClipError("GUI Error: You are pushing more GUIClips than you are popping. Make sure "
                         "they are balanced)");
    }
    if (!clip.stack.empty())
        clip.stack.pop_back();
    RestoreAbsoluteMouse(event);
}

void ClearStack(InputEventRecord& event)
{
    Clip().stack.clear();
    RestoreAbsoluteMouse(event);
}

Vector2f Unclip(const Vector2f& point)
{
    const GUIClipState& clip = Clip();
    if (clip.stack.empty())
        return TransformPoint(clip.inverseMatrix, point);
    return UnclipFrom(clip, clip.stack.back(), point);
}

void SetGUIMatrix(InputEventRecord& event, const Matrix4x4f& matrix)
{
    // Inverted into a local first, so a refused matrix leaves the two stored matrices unchanged
    // and still a matching pair.
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(matrix, inverse))
    {
        LogClipError("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be "
                     "invertible. Did you "
                     "scale by 0 on Z-axis?");
        return;
    }
    GUIClipState& clip = Clip();
    clip.matrix = matrix;
    clip.inverseMatrix = inverse;
    if (!clip.stack.empty())
        Apply(event, clip.stack.back());
}

const Matrix4x4f& GetGUIMatrix()
{
    return Clip().matrix;
}

void SetGUIClipRect(const Rectf& rect)
{
    s_GUIClipRect = rect;
    const float infinity = std::numeric_limits<float>::infinity();
    // Maps the rect onto 0.0625 to 0.9375. For x 10 and width 100 the scale is 0.00875: the left
    // edge gives 0.0625 and the right edge at 110 gives 0.9375.
    const float sx = rect.width > 0.0f ? 0.875f / rect.width : infinity;
    const float sy = rect.height > 0.0f ? 0.875f / rect.height : infinity;
    Matrix4x4f m;
    m.Get(0, 0) = sx;
    m.Get(0, 3) = 0.0625f - rect.x * sx;
    m.Get(1, 1) = sy;
    m.Get(1, 3) = 0.0625f - rect.y * sy;
    m.Get(2, 3) = 1.0f;
    m.Get(3, 3) = 1.0f;
    if (GfxDevice* device = GetGfxDevicePtr())
        SetBuiltinMatrixByName(device->GetBuiltinParamValues(), "_GUIClipTextureMatrix", m);
}

const Rectf& GetGUIClipRect()
{
    return s_GUIClipRect;
}

void Apply(InputEventRecord& event, const GUIClipEntry& top)
{
    GUIClipState& clip = Clip();
    if (!clip.stack.empty())
    {
        event.mousePosition = UnclipFrom(clip, top, clip.absoluteMouse);
        clip.mouseInClip =
            Contains(top.physicalRect, TransformPoint(clip.inverseMatrix, clip.absoluteMouse)) ? 1
                                                                                               : 0;
        // The delta is the difference of two converted positions, so a GUI matrix that scales by 2
        // turns a move of 10 into 5. A scroll wheel event keeps its delta, which is the wheel
        // amount and not a distance.
        if (event.type != kEventScrollWheel)
            event.delta = event.mousePosition - UnclipFrom(clip, top, clip.previousAbsoluteMouse);
    }
    clip.visibleRect = Rectf(-top.scrollOffset.x, -top.scrollOffset.y, top.physicalRect.width,
                             top.physicalRect.height);
    if (event.type == kEventRepaint)
        LoadDeviceTransform(clip, top);
}
} // namespace GUIClip
