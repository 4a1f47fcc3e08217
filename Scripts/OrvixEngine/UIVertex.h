// The records the text and canvas engines exchange with script code, in the
// engine's layouts: UIVertex (60 bytes), UICharInfo (12) and UILineInfo (8).
// Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

namespace OrvixEngine
{
struct UIVertex
{
    Vector3 position;
    Vector3 normal;
    Color32 color;
    Vector2 uv0;
    Vector2 uv1;
    Vector4 tangent;

    static ScriptStatic<Color32, UIVertex> s_DefaultColor;
    static ScriptStatic<Vector4, UIVertex> s_DefaultTangent;
    // Origin, facing -z, white, default tangent.
    static ScriptStatic<UIVertex, UIVertex> simpleVert;
    static void StaticCtor();
};
static_assert(sizeof(UIVertex) == 60, "the engine's vertex record");

struct UICharInfo
{
    Vector2 cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "the engine's character record");

struct UILineInfo
{
    std::int32_t startCharIdx;
    std::int32_t height;
};
static_assert(sizeof(UILineInfo) == 8, "the engine's line record");
} // namespace OrvixEngine
