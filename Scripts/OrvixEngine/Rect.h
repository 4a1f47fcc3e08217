// OrvixEngine.Rect: an axis-aligned rectangle as corner (x, y) and size
// (width, height), the engine's rectangle layout. xMax is x + width and yMax
// y + height; setting one edge keeps the opposite one. Equality is exact.
// Pure script code. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Rect
{
    float x;
    float y;
    float width;
    float height;

    void Ctor(float inX, float inY, float inWidth, float inHeight)
    {
        x = inX;
        y = inY;
        width = inWidth;
        height = inHeight;
    }
    void Ctor(Rect source) { *this = source; }

    static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax)
    {
        return {xmin, ymin, xmax - xmin, ymax - ymin};
    }

    float get_x() { return x; }
    void set_x(float value) { x = value; }
    float get_y() { return y; }
    void set_y(float value) { y = value; }
    float get_width() { return width; }
    void set_width(float value) { width = value; }
    float get_height() { return height; }
    void set_height(float value) { height = value; }

    Vector2 get_position() { return {x, y}; }
    Vector2 get_min() { return {x, y}; }
    Vector2 get_size() { return {width, height}; }
    Vector2 get_center() { return {x + width * 0.5f, y + height * 0.5f}; }
    Vector2 get_max() { return {x + width, y + height}; }

    float get_xMin() { return x; }
    float get_yMin() { return y; }
    float get_xMax() { return x + width; }
    float get_yMax() { return y + height; }
    // Keep the opposite edge where it is.
    void set_xMin(float value)
    {
        width = (width + x) - value;
        x = value;
    }
    void set_yMin(float value)
    {
        height = (height + y) - value;
        y = value;
    }
    void set_xMax(float value) { width = value - x; }
    void set_yMax(float value) { height = value - y; }

    // Half-open: left and bottom edges inside, right and top edges outside;
    // nothing is inside a rectangle of negative size. z is ignored.
    bool Contains(Vector2 point)
    {
        return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
    }
    bool Contains(Vector3 point)
    {
        return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
    }
    // Strict: rectangles that only touch do not overlap.
    bool Overlaps(Rect other)
    {
        return other.x + other.width > x && other.x < x + width && other.y + other.height > y &&
               other.y < y + height;
    }

    // Exact: every field compares equal (NaN never does).
    static bool Equality(Rect lhs, Rect rhs)
    {
        return lhs.x == rhs.x && lhs.y == rhs.y && lhs.width == rhs.width &&
               lhs.height == rhs.height;
    }
    static bool NotEquals(Rect lhs, Rect rhs) { return !Equality(lhs, rhs); }

    // Every field equal by the float rule (NaN equals NaN), only against a
    // boxed Rect.
    bool Equals_Impl(System::Object* other);
    std::int32_t GetHashCode_Impl();
    System::String* ToString_Impl();
};

inline bool operator==(Rect lhs, Rect rhs)
{
    return Rect::Equality(lhs, rhs);
}
inline bool operator!=(Rect lhs, Rect rhs)
{
    return Rect::NotEquals(lhs, rhs);
}
} // namespace OrvixEngine
