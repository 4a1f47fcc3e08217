// Native bodies of OrvixEngine.Material: creation for script-made wrappers,
// the shader, property values by ID (texture offset and scale by name),
// tags, passes for immediate drawing, the render queue, copying properties
// and the material's own keywords. Main thread.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"
#include "Runtime/Materials/Material/ImmediateDrawSlots.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ScriptPropertyName.h"

#include <cstdint>

namespace
{
// Both creation bodies pass this value, so materials made from a shader and materials copied from
// another start with the same hide flags.
constexpr int kScriptMadeMaterialHideFlags = 0;

// Nearly every body here reaches its material through this checked conversion and uses the result
// at once, with no null test of its own. Arguments that may legitimately be null take the cached
// pointer route instead, as the texture and copy source do.
Orvix::Material* MaterialOf(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Orvix::Material>(self);
}

// The getters for the shader and the texture share this guard, so an absent native object reaches
// the script as a null reference and GetOrCreateManagedWrapper is called for real objects only.
ScriptingObjectPtr MaterialWrapperOrNull(Object* object)
{
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

// Creation ---------------------------------------------------------------------

// The constructor's binding: the wrapper under construction becomes the new
// material's, so `new Material(shader)` returns a live material.
void MaterialCreateWithShaderBody(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    // The shader must pass the checked conversion here, while the shader setter uses a plain cast
    // and can hand a null on to the material.
    Shader* native = NativeFromScriptingWrapperChecked<Shader>(shader);
    Orvix::Material* material = Orvix::Material::CreateMaterial(native, kScriptMadeMaterialHideFlags);
    // When creation gives no material, self is left unconnected and this body reports nothing
    // itself.
    if (material != nullptr)
        ConnectScriptingWrapper(self, material);
}

void MaterialCreateWithMaterialBody(ScriptingObjectPtr self, ScriptingObjectPtr source)
{
    // The source is dereferenced just below, so it goes through the same checked conversion as
    // self does elsewhere. It is held as const: copying reads the source and puts the result in a
    // separate new material, which then becomes the one behind self.
    const Orvix::Material* native = MaterialOf(source);
    Orvix::Material* material = Orvix::Material::CreateMaterialCopy(*native, kScriptMadeMaterialHideFlags);
    if (material != nullptr)
        ConnectScriptingWrapper(self, material);
}

// Shader -----------------------------------------------------------------------

// The error shader stands in when none resolves.
ScriptingObjectPtr MaterialGetShaderBody(ScriptingObjectPtr self)
{
    return MaterialWrapperOrNull(MaterialOf(self)->GetShader());
}

void MaterialSetShaderBody(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    // A null cached pointer and an object that is not a Shader both come out of the dynamic_cast
    // as null, so SetShader has to cope with a null argument.
    MaterialOf(self)->SetShader(dynamic_cast<Shader*>(GetCachedPtrFromScriptingWrapper(shader)));
}

// Property values ----------------------------------------------------------------

void MaterialSetColorBody(ScriptingObjectPtr self, std::int32_t nameID, const ColorRGBAf* color)
{
    // The ID is used as it stands. Turning a property name into an ID has already happened by the
    // time this body runs, unlike in the texture offset and scale bodies below.
    MaterialOf(self)->SetColor(nameID, *color);
}

// The color is returned by value here, whereas the Light color getter writes through an address.
// The two conventions are not interchangeable: each has to match how its managed method is
// declared.
ColorRGBAf MaterialGetColorBody(ScriptingObjectPtr self, std::int32_t nameID)
{
    return MaterialOf(self)->GetColor(nameID);
}

void MaterialSetTextureBody(ScriptingObjectPtr self, std::int32_t nameID, ScriptingObjectPtr texture)
{
    // Passing null is allowed at this level: a null cached pointer or an object of another type
    // becomes a null Texture, and SetTexture receives it without any message from here.
    MaterialOf(self)->SetTexture(nameID, dynamic_cast<Texture*>(GetCachedPtrFromScriptingWrapper(texture)));
}

ScriptingObjectPtr MaterialGetTextureBody(ScriptingObjectPtr self, std::int32_t nameID)
{
    // A property without a texture gives the script null, through the guard in
    // MaterialWrapperOrNull.
    return MaterialWrapperOrNull(MaterialOf(self)->GetTexture(nameID));
}

// Offset and scale arrive by name; the name goes through the one rule every
// name argument follows.
void MaterialGetTextureOffsetBody(ScriptingObjectPtr self, ICallString name, Vector2f* offset)
{
    // The material is resolved in a statement of its own, so self is checked before the name is
    // turned into a property ID.
    Orvix::Material* material = MaterialOf(self);
    *offset = material->GetTextureOffset(PropertyIDFromScriptString(name.GetScriptingString()));
}

void MaterialSetTextureOffsetBody(ScriptingObjectPtr self, ICallString name, const Vector2f* offset)
{
    Orvix::Material* material = MaterialOf(self);
    // The name must take the same conversion as in the offset getter, or a value set under a name
    // could not be read back under it.
    material->SetTextureOffset(PropertyIDFromScriptString(name.GetScriptingString()), *offset);
}

void MaterialSetTextureScaleBody(ScriptingObjectPtr self, ICallString name, const Vector2f* scale)
{
    Orvix::Material* material = MaterialOf(self);
    // Offset and scale are set by separate calls under the same property ID, so this call passes
    // on nothing about the offset.
    material->SetTextureScale(PropertyIDFromScriptString(name.GetScriptingString()), *scale);
}

void MaterialSetMatrixBody(ScriptingObjectPtr self, std::int32_t nameID, const Matrix4x4f* matrix)
{
    MaterialOf(self)->SetMatrix(nameID, *matrix);
}

void MaterialSetFloatBody(ScriptingObjectPtr self, std::int32_t nameID, float value)
{
    MaterialOf(self)->SetFloat(nameID, value);
}

float MaterialGetFloatBody(ScriptingObjectPtr self, std::int32_t nameID)
{
    return MaterialOf(self)->GetFloat(nameID);
}

ScriptingBool MaterialHasPropertyBody(ScriptingObjectPtr self, std::int32_t nameID)
{
    // Script booleans are passed as a ScriptingBool number, so the native bool is turned into an
    // explicit 1 or 0.
    return MaterialOf(self)->HasProperty(nameID) ? 1 : 0;
}

// Tags, passes and the queue -------------------------------------------------------

ScriptingStringPtr MaterialGetTagBody(ScriptingObjectPtr self, ICallString tag, ScriptingBool searchFallbacks,
                                      ICallString defaultValue)
{
    Orvix::Material* material = MaterialOf(self);
    // The flag is inverted on the way: the script says whether to search the fallbacks, while
    // GetTag's second argument has the opposite sense. A searchFallbacks of 1 is passed as false
    // and 0 as true. Dropping the comparison would swap the two behaviours without any compile
    // error.
    const std::string value = material->GetTag(tag.ToUTF8(), searchFallbacks == 0, defaultValue.ToUTF8());
    // The string is built from a zero-terminated pointer, so text after an embedded zero would be
    // lost. The local value keeps the characters alive until the script string exists.
    return ScriptingStringNew(value.c_str());
}

std::int32_t MaterialGetPassCountBody(ScriptingObjectPtr self)
{
    return MaterialOf(self)->GetPassCount();
}

// Sets up a pass for immediate drawing. A refused pass leaves the immediate
// drawing slots as they were; an accepted one records the shader before the
// set-up and then what the set-up returned.
ScriptingBool MaterialSetPassBody(ScriptingObjectPtr self, std::int32_t pass)
{
    Orvix::Material* material = MaterialOf(self);
    // The count is taken once and serves both the range test and the message, so the number
    // reported is the number that was tested.
    const int passCount = material->GetPassCount();
    // Valid passes run from 0 to passCount - 1: with 3 passes, 0, 1 and 2 go on while -1 and 3 are
    // refused. With a count of 0 every index is refused, and the shader lookups below depend on
    // that.
    if (pass < 0 || pass >= passCount)
    {
        const std::string message =
            FormatString("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass,
                         material->GetName(), passCount);
        // The material's instance ID goes with the message, so the error is tied to the material
        // it concerns.
        ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, material->GetInstanceID());
        return 0;
    }
    // This refusal is silent, unlike the range error: a pass switched off by quality is a normal
    // outcome that the script sees as a 0 result. It is tested after the range, so only a valid
    // index gets here.
    if (!IsPassEnabledByQuality(pass, *material))
        return 0;
    Shader* shader = material->GetShader();
    // This has to stay a reference, since the writes below are meant to land in the shared slots
    // and not in a copy.
    Orvix::ImmediateDrawSlots& slots = Orvix::GetImmediateDrawSlots();
    slots.shader = PPtr<Shader>(shader);
    // A positive pass count means the shader has a parsed form.
    const int subShader = shader->GetRuntimeShader()->GetActiveSubShaderIndex();
    // A null result is stored as well. The 0 returned in that case therefore differs from the
    // earlier ones: the shader slot already names this material's shader and the channels slot is
    // now null.
    slots.channels = material->SetPass(pass, GetGlobalShaderState(), subShader);
    return slots.channels != nullptr ? 1 : 0;
}

std::int32_t MaterialGetRenderQueueBody(ScriptingObjectPtr self)
{
    return MaterialOf(self)->GetRenderQueue();
}

// A negative value hands the queue back to the shader.
void MaterialSetRenderQueueBody(ScriptingObjectPtr self, std::int32_t queue)
{
    MaterialOf(self)->SetRenderQueue(queue);
}

// Copying and keywords ---------------------------------------------------------------

void MaterialCopyPropertiesFromMaterialBody(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // Self is resolved before the source is examined, because the error below needs this
    // material's instance ID.
    Orvix::Material* material = MaterialOf(self);
    auto* source = dynamic_cast<Orvix::Material*>(GetCachedPtrFromScriptingWrapper(other));
    // A null reference, a wrapper with no native object and an object that is not a material all
    // end here with the same message, and the target keeps its properties.
    if (source == nullptr)
    {
        ReportLogMessage("Trying to copy properties from null material.", 0, __FILE__, __LINE__, kLogModeError,
                         material->GetInstanceID());
        return;
    }
    material->CopyPropertiesFromMaterial(*source);
}

void MaterialEnableKeywordBody(ScriptingObjectPtr self, ICallString keyword)
{
    // The keyword is converted to UTF-8 and passed on with no check here for empty or unknown
    // names. Disabling converts it the same way, so both calls name the same keyword.
    MaterialOf(self)->EnableKeyword(keyword.ToUTF8());
}

void MaterialDisableKeywordBody(ScriptingObjectPtr self, ICallString keyword)
{
    MaterialOf(self)->DisableKeyword(keyword.ToUTF8());
}

ScriptingArrayPtr MaterialGetShaderKeywordsBody(ScriptingObjectPtr self)
{
    // The conversion finishes within this one expression, so the keyword list stays valid
    // throughout even if the material returns it as a temporary.
    return StringVectorToScriptArray(MaterialOf(self)->GetShaderKeywords());
}

// Registration ---------------------------------------------------------------------

#define ORVIX_MATERIAL_BINDING(member, body)                                                                   \
    void Register_OrvixEngine_Material_##member()                                                              \
    {                                                                                                          \
        AddInternalCall("OrvixEngine.Material::" #member, reinterpret_cast<const void*>(&body));               \
    }

// The macro spells each member once and uses it twice: SetFloat yields the function
// Register_OrvixEngine_Material_SetFloat and the registered name "OrvixEngine.Material::SetFloat".
// The body is named separately and its type is lost in the cast, so pairing a member with the
// wrong body still compiles. A new line here also needs an entry in kMaterialBindings.
ORVIX_MATERIAL_BINDING(Internal_CreateWithShader, MaterialCreateWithShaderBody)
ORVIX_MATERIAL_BINDING(Internal_CreateWithMaterial, MaterialCreateWithMaterialBody)
ORVIX_MATERIAL_BINDING(get_shader, MaterialGetShaderBody)
ORVIX_MATERIAL_BINDING(set_shader, MaterialSetShaderBody)
ORVIX_MATERIAL_BINDING(INTERNAL_CALL_SetColor, MaterialSetColorBody)
ORVIX_MATERIAL_BINDING(GetColor, MaterialGetColorBody)
ORVIX_MATERIAL_BINDING(SetTexture, MaterialSetTextureBody)
ORVIX_MATERIAL_BINDING(GetTexture, MaterialGetTextureBody)
ORVIX_MATERIAL_BINDING(Internal_GetTextureOffset, MaterialGetTextureOffsetBody)
ORVIX_MATERIAL_BINDING(INTERNAL_CALL_SetTextureOffset, MaterialSetTextureOffsetBody)
ORVIX_MATERIAL_BINDING(INTERNAL_CALL_SetTextureScale, MaterialSetTextureScaleBody)
ORVIX_MATERIAL_BINDING(INTERNAL_CALL_SetMatrix, MaterialSetMatrixBody)
ORVIX_MATERIAL_BINDING(SetFloat, MaterialSetFloatBody)
ORVIX_MATERIAL_BINDING(GetFloat, MaterialGetFloatBody)
ORVIX_MATERIAL_BINDING(HasProperty, MaterialHasPropertyBody)
ORVIX_MATERIAL_BINDING(GetTag, MaterialGetTagBody)
ORVIX_MATERIAL_BINDING(get_passCount, MaterialGetPassCountBody)
ORVIX_MATERIAL_BINDING(SetPass, MaterialSetPassBody)
ORVIX_MATERIAL_BINDING(get_renderQueue, MaterialGetRenderQueueBody)
ORVIX_MATERIAL_BINDING(set_renderQueue, MaterialSetRenderQueueBody)
ORVIX_MATERIAL_BINDING(CopyPropertiesFromMaterial, MaterialCopyPropertiesFromMaterialBody)
ORVIX_MATERIAL_BINDING(EnableKeyword, MaterialEnableKeywordBody)
ORVIX_MATERIAL_BINDING(DisableKeyword, MaterialDisableKeywordBody)
ORVIX_MATERIAL_BINDING(get_shaderKeywords, MaterialGetShaderKeywordsBody)
#undef ORVIX_MATERIAL_BINDING

const ScriptBindingRegistrationFunction kMaterialBindings[] = {
    &Register_OrvixEngine_Material_Internal_CreateWithShader,
    &Register_OrvixEngine_Material_Internal_CreateWithMaterial,
    &Register_OrvixEngine_Material_get_shader,
    &Register_OrvixEngine_Material_set_shader,
    &Register_OrvixEngine_Material_INTERNAL_CALL_SetColor,
    &Register_OrvixEngine_Material_GetColor,
    &Register_OrvixEngine_Material_SetTexture,
    &Register_OrvixEngine_Material_GetTexture,
    &Register_OrvixEngine_Material_Internal_GetTextureOffset,
    &Register_OrvixEngine_Material_INTERNAL_CALL_SetTextureOffset,
    &Register_OrvixEngine_Material_INTERNAL_CALL_SetTextureScale,
    &Register_OrvixEngine_Material_INTERNAL_CALL_SetMatrix,
    &Register_OrvixEngine_Material_SetFloat,
    &Register_OrvixEngine_Material_GetFloat,
    &Register_OrvixEngine_Material_HasProperty,
    &Register_OrvixEngine_Material_GetTag,
    &Register_OrvixEngine_Material_get_passCount,
    &Register_OrvixEngine_Material_SetPass,
    &Register_OrvixEngine_Material_get_renderQueue,
    &Register_OrvixEngine_Material_set_renderQueue,
    &Register_OrvixEngine_Material_CopyPropertiesFromMaterial,
    &Register_OrvixEngine_Material_EnableKeyword,
    &Register_OrvixEngine_Material_DisableKeyword,
    &Register_OrvixEngine_Material_get_shaderKeywords,
};
// Constructing this object hands over the whole table; the Register functions are not called
// directly anywhere in these bindings.
const ScriptBindingRegistrationList s_MaterialBindings(kMaterialBindings);
} // namespace
