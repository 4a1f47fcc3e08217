// UIVertex, UICharInfo and UILineInfo: statics and registration.
#include "Scripts/OrvixEngine/UIVertex.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

using OrvixEngine::UIVertex;

ScriptStatic<OrvixEngine::Color32, UIVertex> UIVertex::s_DefaultColor;
ScriptStatic<OrvixEngine::Vector4, UIVertex> UIVertex::s_DefaultTangent;
ScriptStatic<UIVertex, UIVertex> UIVertex::simpleVert;

// Both defaults must be stored before the vertex is built, because its color and tangent are read
// back from those statics.
void UIVertex::StaticCtor()
{
    s_DefaultColor = Color32{255, 255, 255, 255};
    // The tangent runs along +x with w = -1. Under the usual cross(normal, tangent) * w rule, the
    // normal (0, 0, -1) gives (0, -1, 0) * -1, a bitangent along +y.
    s_DefaultTangent = Vector4{1.0f, 0.0f, 0.0f, -1.0f};
    UIVertex vertex{};
    vertex.position = Vector3{0.0f, 0.0f, 0.0f};
    vertex.normal = Vector3{0.0f, 0.0f, -1.0f};
    vertex.color = s_DefaultColor;
    vertex.uv0 = Vector2{0.0f, 0.0f};
    vertex.uv1 = Vector2{0.0f, 0.0f};
    vertex.tangent = s_DefaultTangent;
    simpleVert = vertex;
}

namespace
{
constexpr const char* kUIVertexImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::UIVertex, kUIVertexImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("s_DefaultColor", &UIVertex::s_DefaultColor, kScriptFieldPrivate);
    builder.StaticField("s_DefaultTangent", &UIVertex::s_DefaultTangent, kScriptFieldPrivate);
    ORVIX_STATIC_FIELDS(simpleVert);
    // Listed in the struct's declaration order, whose sizes 12 + 12 + 4 + 8 + 8 + 16 make up the
    // 60 bytes the header asserts.
    ORVIX_FIELDS(position, normal, color, uv0, uv1, tangent);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UICharInfo, kUIVertexImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_FIELDS(cursorPos, charWidth);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UILineInfo, kUIVertexImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Two 32-bit integers; unlike charWidth above, height is not a float.
    ORVIX_FIELDS(startCharIdx, height);
}
} // namespace
