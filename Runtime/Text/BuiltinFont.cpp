// The engine's default font, made in code for the built-in resources: a
// dynamic font over Debian's Liberation Sans data ("Arial.ttf", classes
// Font, Material and Texture2D) and its text shader "Font.shader" (texture
// alpha times vertex colour, alpha-blended, no depth write). Main thread.
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <string>

namespace
{
using TextRenderingPrivate::Font;

// One name serves three resources: the font, its material and its glyph texture are registered
// under it and told apart by class ID. Asking for the font makes the other two through the same
// table.
constexpr const char* kDefaultFontResource = "Arial.ttf";
constexpr const char* kFontShaderResource = "Font.shader";
constexpr const char* kDefaultFontDataPath = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr int kDefaultFontSize = 16;

// Both halves must declare the same xlv_ names, which carry colour and texture position from
// vertex to fragment stage. Only the texture's alpha is read and the colour stays unmultiplied:
// coverage 0.5 under vertex alpha 0.8 gives alpha 0.4 with the vertex colour unchanged.
const char* const kFontGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out mediump vec4 xlv_COLOR;
out highp vec2 xlv_TEXCOORD0;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; xlv_COLOR = in_COLOR0; xlv_TEXCOORD0 = in_TEXCOORD0.xy; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
in mediump vec4 xlv_COLOR;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main() { fragColor = vec4(xlv_COLOR.rgb, xlv_COLOR.a * texture(_MainTex, xlv_TEXCOORD0).a); }
#endif
)";

// The same arithmetic as kFontGLES3 in the older attribute and varying syntax. A change to one
// must be made in the other, or text looks different between the two.
const char* const kFontGLES = R"(#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesColor;
attribute highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
void main() { gl_FragColor = vec4(xlv_COLOR.rgb, xlv_COLOR.a * texture2D(_MainTex, xlv_TEXCOORD0).a); }
#endif
)";

// Joined on the first call and kept in a function static, so the returned reference stays good for
// later calls.
const std::string& GetFontShaderText()
{
    // The property name _MainTex has to match the sampler in both programs and the name the font
    // code uses to set and read the material's texture. The blend factors expect a colour that has
    // not been multiplied by alpha, which is what the fragment programs write.
    static const std::string s_Text =
        std::string("Shader \"GUI/Text Shader\" {\n"
                    "Properties {\n"
                    "  _MainTex (\"Font Texture\", 2D) = \"white\" {}\n"
                    "}\n"
                    "SubShader {\n"
                    "  Tags { \"Queue\"=\"Transparent\" \"IgnoreProjector\"=\"True\" \"RenderType\"=\"Transparent\" }\n"
                    "  Pass {\n    Cull Off Lighting Off ZWrite Off\n"
                    "    Blend SrcAlpha OneMinusSrcAlpha\n") +
        MakeGLESProgramBlocks(kFontGLES3, kFontGLES,
                              "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0") +
        "  }\n}\nFallback Off\n}\n";
    return s_Text;
}

Object* MakeFontShader(int, InstanceID instanceID)
{
    Object* object = Object::CreateByClassID(Shader::kClassID, instanceID, kMemShader, kCreateObjectDefault);
    Shader* shader = dynamic_cast<Shader*>(object);
    if (shader == nullptr)
        return object;
    shader->SetName("Font");
    shader->SetScriptText(GetFontShaderText(), 0);
    return shader;
}

// Made like an object created by code, under the table's instance ID.
template <class T> T* MakeResourceObject(InstanceID instanceID, MemoryLabel label)
{
    Object* object = Object::CreateByClassID(T::kClassID, instanceID, label, kCreateObjectDefault);
    T* typed = dynamic_cast<T*>(object);
    if (typed == nullptr)
        return nullptr;
    // Must run before the caller fills in fields: Font::Reset puts m_ConvertCase back to 0, which
    // would turn a dynamic font into a baked one.
    typed->Reset();
    typed->SetName("Arial");
    return typed;
}

Object* MakeDefaultFontTexture(int, InstanceID instanceID)
{
    Texture2D* texture = MakeResourceObject<Texture2D>(instanceID, kMemTexture);
    if (texture != nullptr)
        texture->OnAfterLoad(kAfterLoadDefault);
    return texture;
}

Object* MakeDefaultFontMaterial(int, InstanceID instanceID)
{
    Orvix::Material* material = MakeResourceObject<Orvix::Material>(instanceID, kMemBaseObject);
    if (material == nullptr)
        return nullptr;
    material->OnAfterLoad(kAfterLoadDefault);
    BuiltinResources& resources = GetBuiltinResources();
    // The lookup can run MakeFontShader if the shader has not been made yet. If it yields no
    // shader, the material is still returned, with the shader it had.
    if (Shader* shader = dynamic_cast<Shader*>(resources.GetResource(Shader::kClassID, kFontShaderResource)))
        material->SetShader(shader);
    // The glyph texture is still unsized here; the font assigns it once
    // its first reset has given it a size.
    return material;
}

// The order of steps matters. The data, mode, size and names are set first, then the texture and
// material are linked, and only then does the after-load step open the face and reset the texture.
Object* MakeDefaultFont(int, InstanceID instanceID)
{
    Font* font = MakeResourceObject<Font>(instanceID, kMemBaseObject);
    if (font == nullptr)
        return nullptr;
    std::string data;
    // A failed read is reported but does not stop the font from being made. With no data,
    // LoadFontFromMemory opens no face of its own and glyphs are looked for by name among the
    // installed fonts.
    if (!ReadWholeFile(data, kDefaultFontDataPath))
    {
        ReportLogMessage("The default font's data could not be read (Debian package fonts-liberation2)", 0, __FILE__,
                         __LINE__, kLogModeError, instanceID);
    }
    font->m_FontData.assign(reinterpret_cast<const std::uint8_t*>(data.data()),
                            reinterpret_cast<const std::uint8_t*>(data.data()) + data.size());
    // Has to precede SetFontNames, which refuses fonts that are not dynamic.
    font->m_ConvertCase = Font::kDynamicFont;
    font->m_FontSize = kDefaultFontSize;
    font->SetFontNames({"Arial"});
    BuiltinResources& resources = GetBuiltinResources();
    // Linked before OnAfterLoad so that EnsureGlyphTexture finds a texture and does not make a
    // second one.
    font->m_Texture = dynamic_cast<Texture*>(resources.GetResource(Texture2D::kClassID, kDefaultFontResource));
    font->m_DefaultMaterial =
        dynamic_cast<Orvix::Material*>(resources.GetResource(Orvix::Material::kClassID, kDefaultFontResource));
    // Opens the face from m_FontData, puts the family name found there in front of "Arial" if it
    // differs, and resets the glyph texture.
    font->OnAfterLoad(kAfterLoadDefault);
    Orvix::Material* material = font->m_DefaultMaterial.Get();
    // OnAfterLoad links material and texture only when it made the texture itself. Here the
    // texture came from the table, so the link is made by hand, and a texture already set is kept.
    if (material != nullptr && material->GetTexture(GetPropertyNameID("_MainTex")) == nullptr)
        material->SetTexture(GetPropertyNameID("_MainTex"), font->m_Texture.Get());
    return font;
}

void RegisterDefaultFontResources(void*)
{
    RegisterBuiltinResourceFactory(Shader::kClassID, kFontShaderResource, &MakeFontShader);
    RegisterBuiltinResourceFactory(Texture2D::kClassID, kDefaultFontResource, &MakeDefaultFontTexture);
    RegisterBuiltinResourceFactory(Orvix::Material::kClassID, kDefaultFontResource, &MakeDefaultFontMaterial);
    RegisterBuiltinResourceFactory(Font::kClassID, kDefaultFontResource, &MakeDefaultFont);
}

void UnregisterDefaultFontResources(void*)
{
    // The same four pairs of class and name as in the registration, now with null. A resource
    // added there needs its line here too.
    RegisterBuiltinResourceFactory(Shader::kClassID, kFontShaderResource, nullptr);
    RegisterBuiltinResourceFactory(Texture2D::kClassID, kDefaultFontResource, nullptr);
    RegisterBuiltinResourceFactory(Orvix::Material::kClassID, kDefaultFontResource, nullptr);
    RegisterBuiltinResourceFactory(Font::kClassID, kDefaultFontResource, nullptr);
}

const StartupShutdownRegistrar s_DefaultFontResources(&RegisterDefaultFontResources, &UnregisterDefaultFontResources);

// An instance ID is kept, not a pointer, so a font destroyed in the meantime is simply not found
// and is fetched again.
InstanceID s_DefaultFontID = kInstanceIDNone;
} // namespace

namespace TextRenderingPrivate
{
Font* GetDefaultFont()
{
    if (Font* font = dynamic_cast<Font*>(FindObjectInInstanceIDMap(s_DefaultFontID)))
        return font;
    Font* font = dynamic_cast<Font*>(GetBuiltinResources().GetResource(Font::kClassID, kDefaultFontResource));
    // A failed lookup stores no ID, so the next call asks the resources again.
    s_DefaultFontID = font != nullptr ? font->GetInstanceID() : kInstanceIDNone;
    return font;
}
} // namespace TextRenderingPrivate
