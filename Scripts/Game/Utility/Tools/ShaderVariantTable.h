// Maps the keywords enabled on a material to the pre-built shader variant
// whose name spells them out, and finds that shader. The families' shaders
// are named prefix + base name + separator + tag per enabled feature (the
// texts of ShaderFeatureNames.h); tags follow the table's order, whatever
// order the material lists its keywords in. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

namespace OrvixEngine
{
struct Material;
struct Shader;
} // namespace OrvixEngine

namespace Kelvandor
{
struct ShaderVariantTable : System::Object
{
    using VariantList = System::Collections::Generic::List<ScriptArray<System::String*>*>;

    // Element 0 of each array is a tag, the rest the keywords calling for it.
    static inline ScriptStatic<VariantList*, ShaderVariantTable> variants;

    static void StaticCtor();

    // The variant for the material's current keywords; null when no shader
    // has that name. A null material raises the null-reference error.
    static OrvixEngine::Shader* FindVariantShader(OrvixEngine::Material* material);
};
} // namespace Kelvandor
