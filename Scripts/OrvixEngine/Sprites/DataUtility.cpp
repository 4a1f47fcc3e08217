/*
 * Answers sprite layout queries by forwarding each one to a native function through a
 * ScriptBinding object, which is declared with the script signature of its target. Three queries
 * return their Vector4 straight from the binding. The minimum size comes back through an output
 * argument, so GetMinSize supplies a local and Internal_GetMinSize passes its address on.
 */
#include "Scripts/OrvixEngine/Sprites/DataUtility.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Sprite.h"

using OrvixEngine::Sprite;
using OrvixEngine::Vector2;
using OrvixEngine::Vector4;
using OrvixEngine::Sprites::DataUtility;

namespace
{
ScriptBinding<Vector4(Sprite*)> s_DataUtilityGetInnerUV(
    "OrvixEngine.Sprites.DataUtility::GetInnerUV(OrvixEngine.Sprite)");
ScriptBinding<Vector4(Sprite*)> s_DataUtilityGetOuterUV(
    "OrvixEngine.Sprites.DataUtility::GetOuterUV(OrvixEngine.Sprite)");
ScriptBinding<Vector4(Sprite*)> s_DataUtilityGetPadding(
    "OrvixEngine.Sprites.DataUtility::GetPadding(OrvixEngine.Sprite)");
ScriptBinding<void(Sprite*, Vector2*)> s_DataUtilityGetMinSize(
    "OrvixEngine.Sprites.DataUtility::Internal_GetMinSize(OrvixEngine.Sprite,OrvixEngine.Vector2&)");
} // namespace

Vector4 DataUtility::GetInnerUV(Sprite* sprite)
{
    return s_DataUtilityGetInnerUV(sprite);
}

Vector4 DataUtility::GetOuterUV(Sprite* sprite)
{
    return s_DataUtilityGetOuterUV(sprite);
}

Vector4 DataUtility::GetPadding(Sprite* sprite)
{
    return s_DataUtilityGetPadding(sprite);
}

Vector2 DataUtility::GetMinSize(Sprite* sprite)
{
    // Zeroed before the call, so the result is (0, 0) if the native side writes nothing.
    Vector2 size{};
    Internal_GetMinSize(sprite, size);
    return size;
}

void DataUtility::Internal_GetMinSize(Sprite* sprite, Vector2& output)
{
    s_DataUtilityGetMinSize(sprite, &output);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Sprites::DataUtility, "OrvixEngine.dll", "OrvixEngine.Sprites")
{
    using T = OrvixEngine::Sprites::DataUtility;
    // Abstract together with sealed is how .NET metadata marks a static class: it can be neither
    // instantiated nor derived from.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(GetInnerUV, GetOuterUV, GetPadding);
    ORVIX_METHODS(GetMinSize);
    BindingMethod<&T::Internal_GetMinSize>(builder, "Internal_GetMinSize", kScriptMethodPrivate);
}
} // namespace
