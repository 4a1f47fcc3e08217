// The GUI clip stack and the GUI matrix. Every group, scroll view and window
// draws inside a clip that may be scrolled and nested; each push or pop
// re-expresses the current event's mouse in the new top's coordinates, and on
// a repaint loads the device projection for the top and the clip rect the GUI
// shaders cut against. Reset before every OnGUI, checked for balance after
// it. Misuse is logged and dropped, never thrown. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"

struct InputEventRecord;

// Fourteen floats, in this order.
struct GUIClipEntry
{
    // The visible part in root coordinates, cut by the parent's.
    Rectf physicalRect;
    // The pushed rect, in the parent's coordinates.
    Rectf screenRect;
    // From the physical origin to the content origin (the pushed scroll,
    // corrected by what was cut on the left and top).
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};
static_assert(sizeof(GUIClipEntry) == 14 * sizeof(float));

struct GUIClipState
{
    GUIClipState();

    dynamic_array<GUIClipEntry> stack;
    Matrix4x4f matrix;
    Matrix4x4f inverseMatrix;
    // The event's mouse in root coordinates, and where it was before the
    // event's delta.
    Vector2f absoluteMouse;
    Vector2f previousAbsoluteMouse;
    // The top's visible part in its own content coordinates.
    Rectf visibleRect;
    int mouseInClip = 0;
};

namespace GUIClip
{
void Push(InputEventRecord& event, const Rectf& screenRect, const Vector2f& scrollOffset,
          const Vector2f& renderOffset, bool resetOffset);
void Pop(InputEventRecord& event);
// Starts a pass from the root entry with the identity matrix.
void BeginClipPass(InputEventRecord& event);
// The balance check (not for ignored or used events), then the event gets
// its absolute mouse back.
void EndClipPass(InputEventRecord& event);
// Empties the stack without a check (after an exception); the event gets
// its absolute mouse back, so the next OnGUI does not see it inside a clip
// that is gone.
void ClearStack(InputEventRecord& event);
// A point in the top clip's content coordinates.
Vector2f Unclip(const Vector2f& point);
// A singular matrix is refused with an error.
void SetGUIMatrix(InputEventRecord& event, const Matrix4x4f& matrix);
const Matrix4x4f& GetGUIMatrix();
// Sets the rect the GUI shaders clip against (_GUIClipTextureMatrix).
void SetGUIClipRect(const Rectf& rect);
const Rectf& GetGUIClipRect();
// Re-expresses the event for the entry; on a repaint also loads the device
// transform.
void Apply(InputEventRecord& event, const GUIClipEntry& top);
} // namespace GUIClip
