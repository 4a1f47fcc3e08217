// OrvixEngine.Material: members and registration.
#include "Scripts/OrvixEngine/Material.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ComputeBuffer.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"

using OrvixEngine::Color;
using OrvixEngine::Material;
using OrvixEngine::Matrix4x4;
using OrvixEngine::Shader;
using OrvixEngine::Texture;
using OrvixEngine::Vector2;
using OrvixEngine::Vector4;
using System::String;

namespace
{
// The signature string must agree with the C++ type beside it. Static script methods list the
// material as their first parameter, as here; instance methods such as get_shader() leave it out,
// yet both kinds take Material* first on the C++ side.
ScriptBinding<void(Material*, Shader*)> s_MaterialCreateWithShader(
    "OrvixEngine.Material::Internal_CreateWithShader(OrvixEngine.Material,OrvixEngine.Shader)");
ScriptBinding<void(Material*, Material*)> s_MaterialCreateWithMaterial(
    "OrvixEngine.Material::Internal_CreateWithMaterial(OrvixEngine.Material,OrvixEngine.Material)");
ScriptBinding<Shader*(Material*)> s_MaterialGetShader("OrvixEngine.Material::get_shader()");
ScriptBinding<void(Material*, Shader*)> s_MaterialSetShader("OrvixEngine.Material::set_shader(OrvixEngine.Shader)");
// Reading returns the colour by value, while the setter below goes through a static helper that
// takes it by reference. The two C++ types differ for that reason.
ScriptBinding<Color(Material*, std::int32_t)> s_MaterialGetColor("OrvixEngine.Material::GetColor(System.Int32)");
ScriptBinding<void(Material*, std::int32_t, Color*)> s_MaterialSetColor(
    "OrvixEngine.Material::INTERNAL_CALL_SetColor(OrvixEngine.Material,System.Int32,OrvixEngine.Color&)");
ScriptBinding<Texture*(Material*, std::int32_t)> s_MaterialGetTexture("OrvixEngine.Material::GetTexture(System.Int32)");
ScriptBinding<void(Material*, std::int32_t, Texture*)> s_MaterialSetTexture(
    "OrvixEngine.Material::SetTexture(System.Int32,OrvixEngine.Texture)");
// Texture offset and scale are keyed by the name string, unlike colours, textures, matrices and
// floats, which are keyed by an integer ID.
ScriptBinding<void(Material*, String*, Vector2*)> s_MaterialSetTextureOffset(
    "OrvixEngine.Material::INTERNAL_CALL_SetTextureOffset(OrvixEngine.Material,System.String,OrvixEngine.Vector2&)");
ScriptBinding<void(Material*, String*, Vector2*)> s_MaterialSetTextureScale(
    "OrvixEngine.Material::INTERNAL_CALL_SetTextureScale(OrvixEngine.Material,System.String,OrvixEngine.Vector2&)");
ScriptBinding<void(Material*, String*, Vector2*)> s_MaterialGetTextureOffset(
    "OrvixEngine.Material::Internal_GetTextureOffset(OrvixEngine.Material,System.String,OrvixEngine.Vector2&)");
ScriptBinding<void(Material*, std::int32_t, Matrix4x4*)> s_MaterialSetMatrix(
    "OrvixEngine.Material::INTERNAL_CALL_SetMatrix(OrvixEngine.Material,System.Int32,OrvixEngine.Matrix4x4&)");
ScriptBinding<float(Material*, std::int32_t)> s_MaterialGetFloat("OrvixEngine.Material::GetFloat(System.Int32)");
ScriptBinding<void(Material*, std::int32_t, float)> s_MaterialSetFloat(
    "OrvixEngine.Material::SetFloat(System.Int32,System.Single)");
// Script booleans cross the bindings as 32-bit integers. HasProperty and SetPass return one and
// GetTag takes one as its third argument, and the members below convert to and from bool.
ScriptBinding<std::int32_t(Material*, std::int32_t)> s_MaterialHasProperty(
    "OrvixEngine.Material::HasProperty(System.Int32)");
ScriptBinding<String*(Material*, String*, std::int32_t, String*)> s_MaterialGetTag(
    "OrvixEngine.Material::GetTag(System.String,System.Boolean,System.String)");
ScriptBinding<std::int32_t(Material*)> s_MaterialGetPassCount("OrvixEngine.Material::get_passCount()");
ScriptBinding<std::int32_t(Material*, std::int32_t)> s_MaterialSetPass("OrvixEngine.Material::SetPass(System.Int32)");
ScriptBinding<std::int32_t(Material*)> s_MaterialGetRenderQueue("OrvixEngine.Material::get_renderQueue()");
ScriptBinding<void(Material*, std::int32_t)> s_MaterialSetRenderQueue(
    "OrvixEngine.Material::set_renderQueue(System.Int32)");
ScriptBinding<void(Material*, Material*)> s_MaterialCopyProperties(
    "OrvixEngine.Material::CopyPropertiesFromMaterial(OrvixEngine.Material)");
ScriptBinding<void(Material*, String*)> s_MaterialEnableKeyword("OrvixEngine.Material::EnableKeyword(System.String)");
ScriptBinding<void(Material*, String*)> s_MaterialDisableKeyword(
    "OrvixEngine.Material::DisableKeyword(System.String)");
ScriptBinding<ScriptArray<String*>*(Material*)> s_MaterialGetShaderKeywords(
    "OrvixEngine.Material::get_shaderKeywords()");

// The engine's own names of the main colour and main texture properties.
String* MainColorPropertyName()
{
    return ORVIX_STR("_Color");
}

// The main texture's getter and setter and its offset and scale setters all take their name from
// here, which keeps the four on one property.
String* MainTexturePropertyName()
{
    return ORVIX_STR("_MainTex");
}
} // namespace

// Creation ---------------------------------------------------------------------

void Material::Ctor(Shader* shader)
{
    // The base constructor runs before this is handed to the engine, so the binding receives an
    // object whose base part is already set up. Keep this order in both constructors.
    Object::Ctor();
    Internal_CreateWithShader(this, shader);
}

void Material::Ctor(Material* source)
{
    Object::Ctor();
    // The source is passed on without a null test, so what a null source does is decided behind
    // the binding.
    Internal_CreateWithMaterial(this, source);
}

// Static, with the wrapper to fill as an explicit first argument, to match the script signature.
// The constructor passes its own this as mono.
void Material::Internal_CreateWithShader(Material* mono, Shader* shader)
{
    s_MaterialCreateWithShader(mono, shader);
}

void Material::Internal_CreateWithMaterial(Material* mono, Material* source)
{
    s_MaterialCreateWithMaterial(mono, source);
}

// Shader -----------------------------------------------------------------------

Shader* Material::get_shader()
{
    return s_MaterialGetShader(this);
}

void Material::set_shader(Shader* value)
{
    s_MaterialSetShader(this, value);
}

// Main colour and texture --------------------------------------------------------

Color Material::get_color()
{
    // Goes through the whole chain: the name overload looks up the ID, and the ID overload calls
    // the binding. Code that reads the colour often can keep the ID and call GetColor(nameID)
    // itself.
    return GetColor(MainColorPropertyName());
}

void Material::set_color(Color value)
{
    SetColor(MainColorPropertyName(), value);
}

Texture* Material::get_mainTexture()
{
    return GetTexture(MainTexturePropertyName());
}

void Material::set_mainTexture(Texture* value)
{
    SetTexture(MainTexturePropertyName(), value);
}

void Material::set_mainTextureOffset(Vector2 value)
{
    // Stays on the name path to the end, since SetTextureOffset has no ID overload and does not
    // call Shader::PropertyToID.
    SetTextureOffset(MainTexturePropertyName(), value);
}

void Material::set_mainTextureScale(Vector2 value)
{
    SetTextureScale(MainTexturePropertyName(), value);
}

// Colours and vectors --------------------------------------------------------------

Color Material::GetColor(std::int32_t nameID)
{
    return s_MaterialGetColor(this, nameID);
}

Color Material::GetColor(String* propertyName)
{
    return GetColor(Shader::PropertyToID(propertyName));
}

void Material::SetColor(std::int32_t nameID, Color color)
{
    // color is this call's own copy, and the helper needs an lvalue to bind its reference to. The
    // caller's colour is therefore out of the engine's reach.
    INTERNAL_CALL_SetColor(this, nameID, color);
}

void Material::SetColor(String* propertyName, Color color)
{
    SetColor(Shader::PropertyToID(propertyName), color);
}

// The reference stands for the OrvixEngine.Color& of the script signature and is turned into a
// pointer for the binding.
void Material::INTERNAL_CALL_SetColor(Material* self, std::int32_t nameID, Color& color)
{
    s_MaterialSetColor(self, nameID, &color);
}

void Material::SetVector(std::int32_t nameID, Vector4 vector)
{
    // The components keep their order and are not limited to a colour's usual range here: (2, -1,
    // 0.5, 10) is handed on as a colour with exactly those four values. There is no separate
    // vector binding, so a change to SetColor affects vectors too.
    SetColor(nameID, Color{vector.x, vector.y, vector.z, vector.w});
}

void Material::SetVector(String* propertyName, Vector4 vector)
{
    // Calls the name overload of SetColor rather than the ID overload of SetVector; either way the
    // name is looked up once.
    SetColor(propertyName, Color{vector.x, vector.y, vector.z, vector.w});
}

// Textures -----------------------------------------------------------------------

Texture* Material::GetTexture(std::int32_t nameID)
{
    return s_MaterialGetTexture(this, nameID);
}

Texture* Material::GetTexture(String* propertyName)
{
    return GetTexture(Shader::PropertyToID(propertyName));
}

void Material::SetTexture(std::int32_t nameID, Texture* texture)
{
    s_MaterialSetTexture(this, nameID, texture);
}

void Material::SetTexture(String* propertyName, Texture* texture)
{
    SetTexture(Shader::PropertyToID(propertyName), texture);
}

void Material::SetTextureOffset(String* propertyName, Vector2 offset)
{
    // Passes the by-value parameter as the helper's reference argument, the same pattern as
    // SetColor but with the string in place of an ID.
    INTERNAL_CALL_SetTextureOffset(this, propertyName, offset);
}

void Material::INTERNAL_CALL_SetTextureOffset(Material* self, String* propertyName, Vector2& offset)
{
    s_MaterialSetTextureOffset(self, propertyName, &offset);
}

void Material::SetTextureScale(String* propertyName, Vector2 scale)
{
    INTERNAL_CALL_SetTextureScale(this, propertyName, scale);
}

void Material::INTERNAL_CALL_SetTextureScale(Material* self, String* propertyName, Vector2& scale)
{
    s_MaterialSetTextureScale(self, propertyName, &scale);
}

Vector2 Material::GetTextureOffset(String* propertyName)
{
    // Value-initialised so that the result is defined even if the call leaves the output
    // unwritten. The helper fills this local through its reference, and the local is then returned
    // by value.
    Vector2 offset{};
    Internal_GetTextureOffset(this, propertyName, offset);
    return offset;
}

void Material::Internal_GetTextureOffset(Material* self, String* propertyName, Vector2& output)
{
    s_MaterialGetTextureOffset(self, propertyName, &output);
}

// Matrices and floats ----------------------------------------------------------------

void Material::SetMatrix(String* propertyName, Matrix4x4 matrix)
{
    // There is no ID overload of SetMatrix, so the lookup happens here instead of in a forwarding
    // call.
    const std::int32_t nameID = Shader::PropertyToID(propertyName);
    // matrix is already a copy made for this call; the helper passes its address, so it is not
    // copied again on the way to the binding.
    INTERNAL_CALL_SetMatrix(this, nameID, matrix);
}

void Material::INTERNAL_CALL_SetMatrix(Material* self, std::int32_t nameID, Matrix4x4& matrix)
{
    s_MaterialSetMatrix(self, nameID, &matrix);
}

float Material::GetFloat(std::int32_t nameID)
{
    return s_MaterialGetFloat(this, nameID);
}

float Material::GetFloat(String* propertyName)
{
    return GetFloat(Shader::PropertyToID(propertyName));
}

void Material::SetFloat(std::int32_t nameID, float value)
{
    s_MaterialSetFloat(this, nameID, value);
}

void Material::SetFloat(String* propertyName, float value)
{
    SetFloat(Shader::PropertyToID(propertyName), value);
}

void Material::SetInt(String* propertyName, std::int32_t value)
{
    // Integers share the float path. A float holds every integer exactly only up to 16777216 in
    // magnitude, so 16777217 is stored as 16777216. Keep larger IDs or bit masks out of this
    // method.
    SetFloat(propertyName, static_cast<float>(value));
}

bool Material::HasProperty(std::int32_t nameID)
{
    // Any nonzero result counts as true; comparing with 1 would be narrower than what the
    // binding's integer type allows.
    return s_MaterialHasProperty(this, nameID) != 0;
}

bool Material::HasProperty(String* propertyName)
{
    return HasProperty(Shader::PropertyToID(propertyName));
}

// Tags, passes, queue --------------------------------------------------------------------

String* Material::GetTag(String* tag, bool searchFallbacks, String* defaultValue)
{
    // The binding's type has an int32 where the script signature has a Boolean, so the flag is
    // written out as exactly 1 or 0.
    return s_MaterialGetTag(this, tag, searchFallbacks ? 1 : 0, defaultValue);
}

String* Material::GetTag(String* tag, bool searchFallbacks)
{
    return GetTag(tag, searchFallbacks, ORVIX_STR(""));
}

std::int32_t Material::get_passCount()
{
    return s_MaterialGetPassCount(this);
}

bool Material::SetPass(std::int32_t pass)
{
    // The result tells whether the pass was set up, so callers should test it before they draw.
    return s_MaterialSetPass(this, pass) != 0;
}

std::int32_t Material::get_renderQueue()
{
    return s_MaterialGetRenderQueue(this);
}

void Material::set_renderQueue(std::int32_t value)
{
    // Negative values are sent on like any other. The rule that they restore the shader's queue is
    // applied by the engine, not here.
    s_MaterialSetRenderQueue(this, value);
}

void Material::CopyPropertiesFromMaterial(Material* material)
{
    // this is the destination and material the source; swapping them would still compile, as both
    // have the same type.
    s_MaterialCopyProperties(this, material);
}

void Material::EnableKeyword(String* keyword)
{
    s_MaterialEnableKeyword(this, keyword);
}

void Material::DisableKeyword(String* keyword)
{
    s_MaterialDisableKeyword(this, keyword);
}

ScriptArray<String*>* Material::get_shaderKeywords()
{
    return s_MaterialGetShaderKeywords(this);
}

namespace
{
// Two ways of registering are used below. BindingMethod and ORVIX_BINDING_METHODS take members
// whose body calls a ScriptBinding directly; builder.Method and ORVIX_METHODS take members that
// reach the engine through other members. When a body moves from one kind to the other, its
// registration should move too.
ORVIX_SCRIPT_CLASS(OrvixEngine::Material, "OrvixEngine.dll", "OrvixEngine")
{
    using T = OrvixEngine::Material;
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_CONSTRUCTOR(Shader*);
    ORVIX_CONSTRUCTOR(Material*);
    // The static helpers are public in C++ but registered as private, so script code sees them as
    // the class's internals while the bindings keep their signatures.
    BindingMethod<&T::Internal_CreateWithShader>(builder, "Internal_CreateWithShader", kScriptMethodPrivate);
    BindingMethod<&T::Internal_CreateWithMaterial>(builder, "Internal_CreateWithMaterial", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(get_shader, set_shader);
    ORVIX_METHODS(get_color, set_color, get_mainTexture, set_mainTexture, set_mainTextureOffset,
                  set_mainTextureScale);
    // GetColor is overloaded, so &T::GetColor alone is ambiguous; the cast selects one overload by
    // its exact type. Both overloads are registered under the same script name and differ in their
    // parameter types.
    BindingMethod<static_cast<Color (T::*)(std::int32_t)>(&T::GetColor)>(builder, "GetColor");
    builder.Method<static_cast<Color (T::*)(String*)>(&T::GetColor)>("GetColor");
    // Unlike GetColor, even the ID overload is a plain method, because it calls
    // INTERNAL_CALL_SetColor, and that helper is the one registered as a binding.
    builder.Method<static_cast<void (T::*)(std::int32_t, Color)>(&T::SetColor)>("SetColor");
    builder.Method<static_cast<void (T::*)(String*, Color)>(&T::SetColor)>("SetColor");
    BindingMethod<&T::INTERNAL_CALL_SetColor>(builder, "INTERNAL_CALL_SetColor", kScriptMethodPrivate);
    builder.Method<static_cast<void (T::*)(std::int32_t, Vector4)>(&T::SetVector)>("SetVector");
    builder.Method<static_cast<void (T::*)(String*, Vector4)>(&T::SetVector)>("SetVector");
    BindingMethod<static_cast<Texture* (T::*)(std::int32_t)>(&T::GetTexture)>(builder, "GetTexture");
    builder.Method<static_cast<Texture* (T::*)(String*)>(&T::GetTexture)>("GetTexture");
    BindingMethod<static_cast<void (T::*)(std::int32_t, Texture*)>(&T::SetTexture)>(builder, "SetTexture");
    builder.Method<static_cast<void (T::*)(String*, Texture*)>(&T::SetTexture)>("SetTexture");
    // The macro takes a bare member name, which works here because SetTextureOffset has a single
    // overload.
    ORVIX_METHODS(SetTextureOffset);
    BindingMethod<&T::INTERNAL_CALL_SetTextureOffset>(builder, "INTERNAL_CALL_SetTextureOffset",
                                                      kScriptMethodPrivate);
    ORVIX_METHODS(SetTextureScale);
    BindingMethod<&T::INTERNAL_CALL_SetTextureScale>(builder, "INTERNAL_CALL_SetTextureScale",
                                                     kScriptMethodPrivate);
    ORVIX_METHODS(GetTextureOffset);
    BindingMethod<&T::Internal_GetTextureOffset>(builder, "Internal_GetTextureOffset", kScriptMethodPrivate);
    ORVIX_METHODS(SetMatrix);
    BindingMethod<&T::INTERNAL_CALL_SetMatrix>(builder, "INTERNAL_CALL_SetMatrix", kScriptMethodPrivate);
    BindingMethod<static_cast<float (T::*)(std::int32_t)>(&T::GetFloat)>(builder, "GetFloat");
    builder.Method<static_cast<float (T::*)(String*)>(&T::GetFloat)>("GetFloat");
    BindingMethod<static_cast<void (T::*)(std::int32_t, float)>(&T::SetFloat)>(builder, "SetFloat");
    builder.Method<static_cast<void (T::*)(String*, float)>(&T::SetFloat)>("SetFloat");
    ORVIX_METHODS(SetInt);
    BindingMethod<static_cast<bool (T::*)(std::int32_t)>(&T::HasProperty)>(builder, "HasProperty");
    builder.Method<static_cast<bool (T::*)(String*)>(&T::HasProperty)>("HasProperty");
    // Only the three-argument form calls the binding. The two-argument form supplies the default
    // and forwards to it, so it is registered as a plain method.
    BindingMethod<static_cast<String* (T::*)(String*, bool, String*)>(&T::GetTag)>(builder, "GetTag");
    builder.Method<static_cast<String* (T::*)(String*, bool)>(&T::GetTag)>("GetTag");
    ORVIX_BINDING_METHODS(get_passCount, SetPass, get_renderQueue, set_renderQueue, CopyPropertiesFromMaterial,
                          EnableKeyword, DisableKeyword, get_shaderKeywords);
    ORVIX_BINDING_METHODS(SetBuffer);
}
} // namespace

namespace
{
// The registration above names SetBuffer through its declaration in the class, so this binding and
// the body can follow it. The types are qualified because the using lines at the top do not cover
// ComputeBuffer.
ScriptBinding<void(Material*, System::String*, OrvixEngine::ComputeBuffer*)> s_MaterialSetBuffer(
    "OrvixEngine.Material::SetBuffer(System.String,OrvixEngine.ComputeBuffer)");
} // namespace

void Material::SetBuffer(System::String* propertyName, OrvixEngine::ComputeBuffer* buffer)
{
    // Passes the name itself, with no ID lookup, and the buffer's wrapper pointer as it is. The
    // handle is therefore taken from the buffer behind the binding, not in this method.
    s_MaterialSetBuffer(this, propertyName, buffer);
}
