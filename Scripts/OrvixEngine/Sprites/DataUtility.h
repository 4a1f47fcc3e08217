// OrvixEngine.Sprites.DataUtility: the UV and padding queries the user
// interface's images use to lay out sliced sprites. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector4.h"

namespace OrvixEngine
{
struct Sprite;

namespace Sprites
{
struct DataUtility : System::Object
{
    // The UV rectangle inside the border (x min, y min, x max, y max).
    static Vector4 GetInnerUV(Sprite* sprite);
    // The UV rectangle of the whole texture rectangle.
    static Vector4 GetOuterUV(Sprite* sprite);
    // Left, bottom, right, top.
    static Vector4 GetPadding(Sprite* sprite);
    // The sums of the horizontal and of the vertical borders.
    static Vector2 GetMinSize(Sprite* sprite);
    static void Internal_GetMinSize(Sprite* sprite, Vector2& output);
};
} // namespace Sprites
} // namespace OrvixEngine
