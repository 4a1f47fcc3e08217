// OrvixEngine.RectTransform: the transform of user-interface elements. The
// five layout vectors and the rectangle come from the engine; the offset
// setters, the edge-inset and size helpers and the corner queries are
// computed here from them. The engine calls SendReapplyDrivenProperties by
// name after it loads a rect transform and when it deactivates one. Main
// thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct RectTransform;

// Which layout values a user-interface component drives; the player keeps
// no record of them.
enum class DrivenTransformProperties : std::int32_t
{
    None = 0,
};

// Held by user-interface components that drive layout values; both
// operations do nothing in the player.
struct DrivenPropertyTracker
{
    // The value type needs a field to have a size.
    std::uint8_t m_Unused;

    void Add(Object* driver, RectTransform* rectTransform, DrivenTransformProperties drivenProperties) {}
    void Clear() {}
};

struct RectTransform : Transform
{
    struct ReapplyDrivenProperties : ScriptDelegate<void(RectTransform*)>
    {
    };

    // Null while nobody subscribed.
    static inline ReapplyDrivenProperties* reapplyDrivenProperties = nullptr;

    static void add_reapplyDrivenProperties(ReapplyDrivenProperties* value);
    static void remove_reapplyDrivenProperties(ReapplyDrivenProperties* value);
    // Runs the subscribers, first added first; nothing without one.
    static void SendReapplyDrivenProperties(RectTransform* driven);

    Rect get_rect();
    Vector2 get_anchorMin();
    void set_anchorMin(Vector2 value);
    Vector2 get_anchorMax();
    void set_anchorMax(Vector2 value);
    Vector3 get_anchoredPosition3D();
    void set_anchoredPosition3D(Vector3 value);
    Vector2 get_anchoredPosition();
    void set_anchoredPosition(Vector2 value);
    Vector2 get_sizeDelta();
    void set_sizeDelta(Vector2 value);
    Vector2 get_pivot();
    void set_pivot(Vector2 value);
    // Move the lower-left or upper-right corner (relative to the anchors) to
    // value, keeping the other corner where it is.
    void set_offsetMin(Vector2 value);
    void set_offsetMax(Vector2 value);

    // Counter-clockwise from the bottom left; an array shorter than 4 (or
    // null) is logged and left alone.
    void GetLocalCorners(ScriptArray<Vector3>* fourCornersArray);
    void GetWorldCorners(ScriptArray<Vector3>* fourCornersArray);
    // edge: 0 left, 1 right, 2 top, 3 bottom (others act as left). Anchors
    // both corners to that edge of the parent, inset from it.
    void SetInsetAndSizeFromParentEdge(std::int32_t edge, float inset, float size);
    // axis: 0 horizontal, 1 vertical (others raise IndexOutOfRangeException).
    void SetSizeWithCurrentAnchors(std::int32_t axis, float size);
    // The parent RectTransform's rectangle size; zero without one.
    Vector2 GetParentSize();
};
} // namespace OrvixEngine
