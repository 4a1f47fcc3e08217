// The engine's own shaders: the magenta error shader that unusable shaders
// draw with, the clear shader that fills the target with a colour, depth
// and stencil, the halo shader, the copy shader of blits, the camera's
// depth-normals shader, the forward-lit diffuse shader, the default sprite
// shader and (through their own files) the deferred paths' and the GI debug
// overlay's shaders. All are Glintform texts with GLSL ES programs for both
// GLES levels, made by the built-in resources on first request.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/DeferredLightingShaders.h"
#include "Runtime/Shaders/Shader/DeferredReflectionsShader.h"
#include "Runtime/Shaders/Shader/DeferredShadingShaders.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Shaders/Shader/GIDebugShaders.h"
#include "Runtime/Shaders/Shader/Internal/DeferredShaderText.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Shader/ShadowShaders.h"

#include "MetalPrograms/ClearColor.frag.h"
#include "MetalPrograms/ClearColor.vert.h"

#include <string>
#include <string_view>

namespace
{
// The second device's sub-programs of a pass: each stage's program text (tag,
// source and SPIR-V, made at build time) and the parameter lines before it.
struct MetalSubPrograms
{
    // Inserted between the quotes of the "vp" sub-program. It is a view, so the text it points to
    // has to stay alive while ProgramBlocks runs. It is appended by its length rather than up to a
    // zero byte.
    std::string_view vertex;
    // The same for the "fp" sub-program. Both views are copied into the result, so nothing refers
    // to them once ProgramBlocks has returned.
    std::string_view fragment;
    // Vertex input lines, written into both stages' sub-programs, just as the GLES sub-programs
    // repeat their own binds.
    const char* binds;
    // Constant buffer layout, written into the vertex stage's sub-program only. A fragment program
    // that needed constants would need a field of its own.
    const char* vertexParams;
};

// One GLSL text per GLES level. A GLSL program holds every stage, so the same
// text serves the vertex and fragment slots (the device binds the first); the
// second device's sub-programs come first when given.
std::string ProgramBlocks(const char* gles3Text, const char* glesText,
                          const char* binds = "Bind \"vertex\" Vertex",
                          const MetalSubPrograms* metal = nullptr)
{
    // Collects two "Program" blocks, each holding the optional metal sub-program, then gles3, then
    // gles. The caller places the result directly inside a pass and closes the pass itself.
    std::string blocks;
    // The stage names double as the block names in the output. The GLES texts are added whole on
    // both rounds, so each pass carries them twice.
    for (const char* stage : {"vp", "fp"})
    {
        blocks += std::string("    Program \"") + stage + "\" {\n";
        // Without metal programs the block starts with gles3, which is the case for the passes
        // here other than those of the clear shader.
        if (metal != nullptr)
        {
            // The first letter is enough to tell the stages apart: 'v' of "vp" against 'f' of
            // "fp".
            const bool vertex = stage[0] == 'v';
            // The space after "metal" is part of the written name, as it is in "gles3 " and "gles
            // ". Keep it when adding another sub-program.
            blocks += std::string("      SubProgram \"metal \" {\n        ") + metal->binds + "\n";
            if (vertex)
                blocks += std::string("        ") + metal->vertexParams + "\n";
            // Opens the quoted program text. The text goes in unescaped up to the closing quote
            // below, with no tag line added here, because the metal programs bring their own tag.
            blocks += "        \"";
            blocks += vertex ? metal->vertex : metal->fragment;
            blocks += "\"\n      }\n";
        }
        // The "!!GLES3" tag stands on a line of its own inside the quotes, ahead of the GLSL. The
        // two levels differ in this tag and in the sub-program name, and share the same binds.
        blocks += std::string("      SubProgram \"gles3 \" {\n        ") + binds + "\n        \"!!GLES3\n";
        blocks += gles3Text;
        blocks += "\"\n      }\n";
        blocks += std::string("      SubProgram \"gles \" {\n        ") + binds + "\n        \"!!GLES\n";
        blocks += glesText;
        // Closes three levels at once: the quoted text, the "gles " sub-program and the stage's
        // "Program" block. The braces opened in this loop have to balance here, as the callers add
        // only the pass's own closing brace.
        blocks += "\"\n      }\n    }\n";
    }
    return blocks;
}

// Needs nothing but positions and the model-view-projection matrix, with no texture, colour or
// material value, so it can draw whatever a failed shader was meant for. Each stage carries its
// own #version line, since vertex and fragment are separate shaders sharing one text.
const char* const kMagentaGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
out mediump vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
)";

// The same shader for GLSL ES 1.00: attributes in place of inputs, and the built-in gl_FragColor
// in place of a declared output. That language has no default float precision in fragment shaders
// and this text sets none, so a float variable added to the fragment stage has to name its own
// precision.
const char* const kMagentaGLES = R"(#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
)";

// The clearing quad: a unit square under the caller's matrices, in the
// colour given per vertex, at the depth asked for (the far plane unless set).
const char* const kClearColorGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp float _Depth;
out mediump vec4 xlv_COLOR;
void main() { gl_Position = vec4((glstate_matrix_mvp * in_POSITION0).xy, _Depth, 1.0); xlv_COLOR = in_COLOR0; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
in mediump vec4 xlv_COLOR;
out mediump vec4 fragColor;
void main() { fragColor = xlv_COLOR; }
#endif
)";

// Only x and y come from the matrix. The depth is written straight to z with w = 1, so the
// perspective divide leaves it as given. Under GL's default depth range z = 1 lands on the far
// plane (1.0), z = 0 on 0.5 and z = -1 on the near plane. Values outside -1..1 would have the quad
// clipped away.
const char* const kClearColorGLES = R"(#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
uniform highp float _Depth;
varying mediump vec4 xlv_COLOR;
void main() { gl_Position = vec4((glstate_matrix_mvp * _glesVertex).xy, _Depth, 1.0); xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
varying mediump vec4 xlv_COLOR;
void main() { gl_FragColor = xlv_COLOR; }
#endif
)";

// The halo: the vertex colour scaled by the falloff texture across the
// square (centre 0.5, 0.5), added onto the target without writing depth.
const char* const kHaloGLES3 = R"(#ifdef VERTEX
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
uniform lowp sampler2D _HaloFalloff;
in mediump vec4 xlv_COLOR;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main() { fragColor = xlv_COLOR * texture(_HaloFalloff, xlv_TEXCOORD0).a; }
#endif
)";

// Only the falloff's alpha is read, and it scales all four channels of the vertex colour. A colour
// of (0.8, 0.4, 0.2) where the falloff is 0.5 adds (0.4, 0.2, 0.1) to the target, and where it is
// 0 the target stays as it was, so the square's edges don't show if the falloff reaches 0 there.
const char* const kHaloGLES = R"(#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesColor;
attribute highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _HaloFalloff;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
void main() { gl_FragColor = xlv_COLOR * texture2D(_HaloFalloff, xlv_TEXCOORD0).a; }
#endif
)";

// The default sprite shader: the sprite texture times the vertex colour
// (the renderer's tint), alpha-blended, both faces. With an alpha split the
// alpha comes from the separate alpha texture's red channel.
const char* const kSpriteGLES3 = R"(#ifdef VERTEX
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
uniform lowp sampler2D _AlphaTex;
uniform mediump float _AlphaSplitEnabled;
in mediump vec4 xlv_COLOR;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main() {
  mediump vec4 c = texture(_MainTex, xlv_TEXCOORD0);
  c.a = mix(c.a, texture(_AlphaTex, xlv_TEXCOORD0).r, _AlphaSplitEnabled);
  fragColor = c * xlv_COLOR;
}
#endif
)";

// "_AlphaSplitEnabled" is a blend factor rather than a branch: 0 keeps the sprite texture's alpha,
// 1 takes the alpha texture's red, and both textures are sampled either way. The vertex colour is
// multiplied in afterwards, so its alpha fades the sprite in both cases. For example, a split
// alpha of 0.8 under a tint alpha of 0.5 gives 0.4.
const char* const kSpriteGLES = R"(#ifdef VERTEX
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
uniform lowp sampler2D _AlphaTex;
uniform mediump float _AlphaSplitEnabled;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
void main() {
  mediump vec4 c = texture2D(_MainTex, xlv_TEXCOORD0);
  c.a = mix(c.a, texture2D(_AlphaTex, xlv_TEXCOORD0).r, _AlphaSplitEnabled);
  gl_FragColor = c * xlv_COLOR;
}
#endif
)";

// The canvas shader: the texture plus "_TextureSampleAdd" (white for
// alpha-only textures) times the vertex colour; with "_UseClipRect" set,
// fragments outside "_ClipRect" (canvas-space min and max corners, which the
// vertex positions are in) are dropped.
const char* const kUIDefaultGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out mediump vec4 xlv_COLOR;
out highp vec2 xlv_TEXCOORD0;
out highp vec2 xlv_CANVAS;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; xlv_COLOR = in_COLOR0; xlv_TEXCOORD0 = in_TEXCOORD0.xy; xlv_CANVAS = in_POSITION0.xy; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _TextureSampleAdd;
uniform mediump float _UseClipRect;
uniform highp vec4 _ClipRect;
uniform mediump float _AlphaClip;
in mediump vec4 xlv_COLOR;
in highp vec2 xlv_TEXCOORD0;
in highp vec2 xlv_CANVAS;
out mediump vec4 fragColor;
void main() {
  if (_UseClipRect > 0.5 && (xlv_CANVAS.x < _ClipRect.x || xlv_CANVAS.y < _ClipRect.y || xlv_CANVAS.x > _ClipRect.z || xlv_CANVAS.y > _ClipRect.w))
    discard;
  fragColor = (texture(_MainTex, xlv_TEXCOORD0) + _TextureSampleAdd) * xlv_COLOR;
  if (_AlphaClip > 0.5 && fragColor.a < 0.001)
    discard;
}
#endif
)";

// The flags are floats, hence the comparisons with 0.5. Fragments exactly on the clip rectangle's
// edge are kept: with "_ClipRect" (-50, -20, 50, 20) the point (50, 0) is drawn and (60, 0) is
// dropped. An alpha-only sample (0, 0, 0, 0.7) plus (1, 1, 1, 0) becomes white at 0.7. The alpha
// clip discards rather than blends, because a discarded fragment leaves the stencil untouched, so
// a mask's empty areas don't mark it.
const char* const kUIDefaultGLES = R"(#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesColor;
attribute highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec2 xlv_CANVAS;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; xlv_CANVAS = _glesVertex.xy; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _TextureSampleAdd;
uniform mediump float _UseClipRect;
uniform highp vec4 _ClipRect;
uniform mediump float _AlphaClip;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec2 xlv_CANVAS;
void main() {
  if (_UseClipRect > 0.5 && (xlv_CANVAS.x < _ClipRect.x || xlv_CANVAS.y < _ClipRect.y || xlv_CANVAS.x > _ClipRect.z || xlv_CANVAS.y > _ClipRect.w))
    discard;
  gl_FragColor = (texture2D(_MainTex, xlv_TEXCOORD0) + _TextureSampleAdd) * xlv_COLOR;
  if (_AlphaClip > 0.5 && gl_FragColor.a < 0.001)
    discard;
}
#endif
)";

// The GUI texture: the texture (its coordinates scaled by "_MainTex_ST" for
// images padded to a power of two) times twice the vertex colour, so the
// default grey tint 0.5 shows the texture as it is.
const char* const kGUITextureGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
out mediump vec4 xlv_COLOR;
out highp vec2 xlv_TEXCOORD0;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; xlv_COLOR = in_COLOR0; xlv_TEXCOORD0 = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
in mediump vec4 xlv_COLOR;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main() { fragColor = 2.0 * xlv_COLOR * texture(_MainTex, xlv_TEXCOORD0); }
#endif
)";

// An image 100 texels wide in a 128-wide texture needs an x scale of 100 / 128 = 0.78125, so the
// quad's coordinate 1 samples the image's right edge and not the padding. The doubling covers
// alpha as well: a tint alpha of 0.5 keeps the texture's alpha, and tints above 0.5 brighten.
const char* const kGUITextureGLES = R"(#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesColor;
attribute highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
void main() { gl_FragColor = 2.0 * xlv_COLOR * texture2D(_MainTex, xlv_TEXCOORD0); }
#endif
)";

// The immediate-mode GUI's clipping: "_GUIClipTextureMatrix" takes the
// GUI-space position (model-view x vertex) into the 16 x 16 clip texture,
// whose alpha is 1 inside the clip rect and 0 on its border, so clamping
// makes everything outside the rect transparent. "_MainTex_ST" carries the
// scale DrawGUITexture sets for images padded to a power of two.
const char* const kGUIClipVertexGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _GUIClipTextureMatrix;
uniform highp vec4 _MainTex_ST;
out mediump vec4 xlv_COLOR;
out highp vec2 xlv_TEXCOORD0;
out highp vec2 xlv_TEXCOORD1;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; xlv_COLOR = in_COLOR0; xlv_TEXCOORD0 = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw; xlv_TEXCOORD1 = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * in_POSITION0)).xy; }
#endif
)";

// A vertex stage only: it has to be joined with one of the fragment stages below, which read the
// varyings under these same names. The vertex goes through the model-view matrix before the clip
// matrix, so the clip rectangle stays put in GUI space while the drawn element is moved or scaled.
// Only xy is kept, without a divide, so the clip matrix has to be affine.
const char* const kGUIClipVertexGLES = R"(#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesColor;
attribute highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _GUIClipTextureMatrix;
uniform highp vec4 _MainTex_ST;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec2 xlv_TEXCOORD1;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw; xlv_TEXCOORD1 = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * _glesVertex)).xy; }
#endif
)";

// Clip: the texture times the vertex colour, its alpha cut by the clip.
const char* const kGUIClipFragmentGLES3 = R"(#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
in mediump vec4 xlv_COLOR;
in highp vec2 xlv_TEXCOORD0;
in highp vec2 xlv_TEXCOORD1;
out mediump vec4 fragColor;
void main() { fragColor = texture(_MainTex, xlv_TEXCOORD0) * xlv_COLOR; fragColor.a *= texture(_GUIClipTexture, xlv_TEXCOORD1).a; }
#endif
)";

// The clip touches alpha alone and nothing is discarded. Outside the rectangle alpha becomes 0,
// which leaves the target unchanged only under the SrcAlpha blending that MakeGUIClipShaderText
// asks for. With another blend mode the clipping would not hide anything.
const char* const kGUIClipFragmentGLES = R"(#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec2 xlv_TEXCOORD1;
void main() { gl_FragColor = texture2D(_MainTex, xlv_TEXCOORD0) * xlv_COLOR; gl_FragColor.a *= texture2D(_GUIClipTexture, xlv_TEXCOORD1).a; }
#endif
)";

// Clip text: "_Color" with its alpha cut by the glyph's and the clip's.
const char* const kGUIClipTextFragmentGLES3 = R"(#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
uniform lowp vec4 _Color;
in mediump vec4 xlv_COLOR;
in highp vec2 xlv_TEXCOORD0;
in highp vec2 xlv_TEXCOORD1;
out mediump vec4 fragColor;
void main() { fragColor = vec4(_Color.rgb, _Color.a * texture(_MainTex, xlv_TEXCOORD0).a * texture(_GUIClipTexture, xlv_TEXCOORD1).a); }
#endif
)";

// The colour comes from "_Color" and not from the vertices, and the font texture gives only its
// alpha, so its rgb has no effect. A glyph edge of 0.5 under a "_Color" alpha of 0.8 inside the
// clip rectangle gives 0.4, and outside it gives 0.
const char* const kGUIClipTextFragmentGLES = R"(#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
uniform lowp vec4 _Color;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec2 xlv_TEXCOORD1;
void main() { gl_FragColor = vec4(_Color.rgb, _Color.a * texture2D(_MainTex, xlv_TEXCOORD0).a * texture2D(_GUIClipTexture, xlv_TEXCOORD1).a); }
#endif
)";

// Blit: the texture times the vertex colour, written as it is.
const char* const kGUIBlitGLES3 = R"(#ifdef VERTEX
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
void main() { fragColor = texture(_MainTex, xlv_TEXCOORD0) * xlv_COLOR; }
#endif
)";

// Unlike the clip shaders, it has no clip texture and no "_MainTex_ST", so coordinates are used
// exactly as the vertices give them and the whole quad is drawn.
const char* const kGUIBlitGLES = R"(#ifdef VERTEX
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
void main() { gl_FragColor = texture2D(_MainTex, xlv_TEXCOORD0) * xlv_COLOR; }
#endif
)";

// The lens flare: the flare texture times the vertex colour, added.
const char* const kFlareGLES3 = R"(#ifdef VERTEX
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
uniform lowp sampler2D _FlareTexture;
in mediump vec4 xlv_COLOR;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main() { fragColor = xlv_COLOR * texture(_FlareTexture, xlv_TEXCOORD0); }
#endif
)";

// Drawn with additive blending, so black texels leave the target as it is and the texture needs no
// alpha to cut out its shape. The vertex colour works as a brightness: halving it halves what is
// added.
const char* const kFlareGLES = R"(#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute mediump vec4 _glesColor;
attribute highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _FlareTexture;
varying mediump vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
void main() { gl_FragColor = xlv_COLOR * texture2D(_FlareTexture, xlv_TEXCOORD0); }
#endif
)";

// The blit copy: the source texture sampled across the quad, written as it
// is with no depth test or write.
const char* const kBlitCopyGLES3 = ORVIX_TEXTURED_QUAD_VERTEX_GLES3 R"(#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main() { fragColor = texture(_MainTex, xlv_TEXCOORD0); }
#endif
)";

// Spelled out in full here, while the GLES3 text takes its vertex stage from the shared
// textured-quad macro. In both, the stages meet through "xlv_TEXCOORD0", so that name has to stay
// the same on both sides. No vertex colour is read, which sets it apart from the GUI blit.
const char* const kBlitCopyGLES = R"(#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying highp vec2 xlv_TEXCOORD0;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
varying highp vec2 xlv_TEXCOORD0;
void main() { gl_FragColor = texture2D(_MainTex, xlv_TEXCOORD0); }
#endif
)";

// The camera's depth-normals texture: the view-space normal in xy
// (stereographic), the linear 0..1 depth in zw (two 8-bit halves).
const char* const kDepthNormalsGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
out highp vec4 xlv_NORMALDEPTH;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  xlv_NORMALDEPTH.xyz = normalize(mat3(glstate_matrix_invtrans_modelview0) * in_NORMAL0);
  xlv_NORMALDEPTH.w = -(glstate_matrix_modelview0 * in_POSITION0).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
in highp vec4 xlv_NORMALDEPTH;
out mediump vec4 fragColor;
void main() {
  vec3 n = normalize(xlv_NORMALDEPTH.xyz);
  vec2 encodedNormal = (n.xy / (n.z + 1.0)) / 1.7777 * 0.5 + 0.5;
  vec2 encodedDepth = fract(vec2(1.0, 255.0) * clamp(xlv_NORMALDEPTH.w, 0.0, 0.999));
  encodedDepth.x -= encodedDepth.y / 255.0;
  fragColor = vec4(encodedNormal, encodedDepth);
}
#endif
)";

const char* const kDepthNormalsGLES = R"(#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
varying highp vec4 xlv_NORMALDEPTH;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_NORMALDEPTH.xyz = normalize(mat3(glstate_matrix_invtrans_modelview0) * _glesNormal);
  xlv_NORMALDEPTH.w = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
varying highp vec4 xlv_NORMALDEPTH;
void main() {
  highp vec3 n = normalize(xlv_NORMALDEPTH.xyz);
  highp vec2 encodedNormal = (n.xy / (n.z + 1.0)) / 1.7777 * 0.5 + 0.5;
  highp vec2 encodedDepth = fract(vec2(1.0, 255.0) * clamp(xlv_NORMALDEPTH.w, 0.0, 0.999));
  encodedDepth.x -= encodedDepth.y / 255.0;
  gl_FragColor = vec4(encodedNormal, encodedDepth);
}
#endif
)";

// Opaque objects only: the other render types have no subshader, so shader
// replacement by "RenderType" leaves them out.
std::string MakeDepthNormalsShaderText()
{
    return "Shader \"Hidden/Camera-DepthNormalTexture\" {\n"
           "SubShader {\n"
           "  Tags { \"RenderType\"=\"Opaque\" }\n"
           "  Pass {\n" +
           ProgramBlocks(kDepthNormalsGLES3, kDepthNormalsGLES) + "  }\n}\nFallback Off\n}\n";
}

// The forward-lit diffuse shader: "FORWARDBASE" lights the vertex with the
// ambient harmonics and the main directional light, "FORWARDADD" adds one
// more light (directional, or positional with a range falloff), all times
// "_Color". Lighting is per vertex.
#define ORVIX_FORWARD_SH_UNIFORMS \
    "uniform mediump vec4 orvix_SHAr;\nuniform mediump vec4 orvix_SHAg;\nuniform mediump vec4 orvix_SHAb;\n" \
    "uniform mediump vec4 orvix_SHBr;\nuniform mediump vec4 orvix_SHBg;\nuniform mediump vec4 orvix_SHBb;\n" \
    "uniform mediump vec4 orvix_SHC;\n"

// Holds uniforms and functions but no inputs or outputs, so one text fits both GLSL levels.
// Ambient takes the constant and linear terms from (n, 1), the quadratic ones from (xy, yz, zz,
// zx), and the last from x² - y². A light position with w = 0 is a direction and isn't attenuated.
// Otherwise "_LightMatrix0" has to scale the range to length 1: at half the range the light is 1 -
// 0.25 = 0.75, and at the range 0.
const char* const kForwardLightingCommon =
    "uniform highp mat4 glstate_matrix_mvp;\n"
    "uniform highp mat4 _Object2World;\n"
    "uniform highp vec4 _WorldSpaceLightPos0;\n"
    "uniform highp mat4 _LightMatrix0;\n"
    "uniform mediump vec4 _LightColor0;\n"
    "uniform mediump vec4 _Color;\n" ORVIX_FORWARD_SH_UNIFORMS
    "mediump vec3 AmbientSH(mediump vec3 n) {\n"
    "  mediump vec4 n1 = vec4(n, 1.0);\n"
    "  mediump vec3 c = vec3(dot(orvix_SHAr, n1), dot(orvix_SHAg, n1), dot(orvix_SHAb, n1));\n"
    "  mediump vec4 b = n.xyzz * n.yzzx;\n"
    "  c += vec3(dot(orvix_SHBr, b), dot(orvix_SHBg, b), dot(orvix_SHBb, b));\n"
    "  return c + orvix_SHC.rgb * (n.x * n.x - n.y * n.y);\n"
    "}\n"
    "highp vec3 WorldNormal(highp vec3 normal) { return normalize((_Object2World * vec4(normal, 0.0)).xyz); }\n"
    "mediump vec3 DiffuseLight(highp vec3 worldPos, highp vec3 n) {\n"
    "  highp vec3 toLight = _WorldSpaceLightPos0.xyz - worldPos * _WorldSpaceLightPos0.w;\n"
    "  highp vec3 lightSpace = (_LightMatrix0 * vec4(worldPos, 1.0)).xyz;\n"
    "  mediump float atten = _WorldSpaceLightPos0.w > 0.0 ? clamp(1.0 - dot(lightSpace, lightSpace), 0.0, 1.0) : 1.0;\n"
    "  return _LightColor0.rgb * (max(dot(n, normalize(toLight)), 0.0) * atten);\n"
    "}\n";

// Joins the GLES3 text of one forward pass from its attributes, the shared lighting functions and
// a main that differs only in the light sum.
std::string ForwardProgramGLES3(bool basePass)
{
    // The version line has to come ahead of the shared lighting text, because GLSL ES 3.00 allows
    // no declarations before it.
    std::string text = "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\nin highp vec3 in_NORMAL0;\n";
    // Goes in before main, since GLSL functions have to be declared before they are called.
    text += kForwardLightingCommon;
    text += "out mediump vec4 xlv_COLOR;\n"
            "void main() {\n"
            "  gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
            "  highp vec3 n = WorldNormal(in_NORMAL0);\n"
            "  highp vec3 worldPos = (_Object2World * in_POSITION0).xyz;\n";
    // Ambient belongs to the base pass alone. The additional passes are blended on top with One
    // One, so with ambient in them an object lit by three more lights would receive it four times.
    text += basePass ? "  mediump vec3 light = AmbientSH(n) + DiffuseLight(worldPos, n);\n"
                     : "  mediump vec3 light = DiffuseLight(worldPos, n);\n";
    // "_Color" is applied in every pass rather than once at the end. As the passes are summed,
    // colour x a + colour x b equals colour x (a + b), so the result is the same as lighting with
    // all the lights together. The fragment stage only passes on the interpolated colour.
    text += "  xlv_COLOR = vec4(_Color.rgb * light, _Color.a);\n"
            "}\n#endif\n"
            "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\nin mediump vec4 xlv_COLOR;\n"
            "out mediump vec4 fragColor;\nvoid main() { fragColor = xlv_COLOR; }\n#endif\n";
    return text;
}

// The GLES counterpart of ForwardProgramGLES3, with attributes, varyings and gl_FragColor. The two
// mains are written out separately, so a change to the lighting sum has to be made in both.
std::string ForwardProgramGLES(bool basePass)
{
    std::string text = "#ifdef VERTEX\nattribute highp vec4 _glesVertex;\nattribute highp vec3 _glesNormal;\n";
    // The shared text gives a precision for each uniform, parameter and local, and is placed in
    // the vertex stage only.
    text += kForwardLightingCommon;
    text += "varying mediump vec4 xlv_COLOR;\n"
            "void main() {\n"
            "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
            "  highp vec3 n = WorldNormal(_glesNormal);\n"
            "  highp vec3 worldPos = (_Object2World * _glesVertex).xyz;\n";
    // The same split as in the GLES3 program: ambient once in the base pass, light alone in the
    // additive ones.
    text += basePass ? "  mediump vec3 light = AmbientSH(n) + DiffuseLight(worldPos, n);\n"
                     : "  mediump vec3 light = DiffuseLight(worldPos, n);\n";
    text += "  xlv_COLOR = vec4(_Color.rgb * light, _Color.a);\n"
            "}\n#endif\n"
            "#ifdef FRAGMENT\nvarying mediump vec4 xlv_COLOR;\nvoid main() { gl_FragColor = xlv_COLOR; }\n#endif\n";
    return text;
}

// Like ProgramBlocks, with the normal bound as well.
std::string LitProgramBlocks(bool basePass)
{
    // Both texts are built once, ahead of the loop, because each goes unchanged into the vertex
    // and the fragment block.
    const std::string gles3 = ForwardProgramGLES3(basePass);
    const std::string gles = ForwardProgramGLES(basePass);
    std::string blocks;
    for (const char* stage : {"vp", "fp"})
    {
        blocks += std::string("    Program \"") + stage + "\" {\n";
        // WorldNormal reads the normal attribute in both kinds of pass, so both stages'
        // sub-programs bind it beside the position.
        blocks += "      SubProgram \"gles3 \" {\n        Bind \"vertex\" Vertex\n        Bind \"normal\" Normal\n"
                  "        \"!!GLES3\n";
        blocks += gles3;
        blocks += "\"\n      }\n";
        blocks += "      SubProgram \"gles \" {\n        Bind \"vertex\" Vertex\n        Bind \"normal\" Normal\n"
                  "        \"!!GLES\n";
        blocks += gles;
        blocks += "\"\n      }\n";
        // The base pass gets one more sub-program, for screen-space shadows, in both the "vp" and
        // the "fp" block. It is handed the same lighting functions and the same binds, so a change
        // to kForwardLightingCommon reaches the shadowed variant too. The additive pass goes
        // without it.
        if (basePass)
            blocks += MakeScreenShadowBaseSubProgram(kForwardLightingCommon,
                                                     "Bind \"vertex\" Vertex\n        Bind \"normal\" Normal");
        blocks += "    }\n";
    }
    return blocks;
}

std::string MakeForwardDiffuseShaderText()
{
    // One subshader carries the passes of every rendering path: forward base, forward additive,
    // the light pre-pass and deferred shading ones, and the shadow caster. The additive pass is
    // blended One One, so each light is added to what the base pass drew, and it leaves depth
    // alone because the base pass has already written it.
    return "Shader \"Orvix/Forward Diffuse\" {\n"
           "Properties {\n  _Color (\"Color\", Color) = (1,1,1,1)\n}\n"
           "SubShader {\n"
           "  Tags { \"RenderType\"=\"Opaque\" }\n"
           "  Pass {\n    Name \"FORWARD\"\n    Tags { \"LightMode\"=\"ForwardBase\" }\n" +
           LitProgramBlocks(true) +
           "  }\n"
           "  Pass {\n    Name \"FORWARD_DELTA\"\n    Tags { \"LightMode\"=\"ForwardAdd\" }\n"
           "    ZWrite Off Blend One One\n" +
           LitProgramBlocks(false) + "  }\n" + MakeLightPrePassDiffusePasses() + MakeDeferredShadingDiffusePass() +
           MakeShadowCasterPassText() +
           "}\nFallback Off\n}\n";
}

std::string MakeBlitCopyShaderText()
{
    // ZTest Always lets the copy through whatever depth the target holds, and Cull Off lets it
    // through whichever way the quad faces, for example under a flipped projection. No blend is
    // set, so the source's alpha is copied along with its colour instead of mixing with the
    // target.
    return "Shader \"Hidden/BlitCopy\" {\n"
           "Properties {\n  _MainTex (\"Texture\", 2D) = \"white\" {}\n}\n"
           "SubShader {\n"
           "  Pass {\n    ZTest Always Cull Off ZWrite Off\n" +
           ProgramBlocks(kBlitCopyGLES3, kBlitCopyGLES) + "  }\n}\nFallback Off\n}\n";
}

std::string MakeSpritesDefaultShaderText()
{
    // With the defaults, a material that sets only "_MainTex" uses that texture's own alpha, as
    // the split is 0. Culling is off so a sprite mirrored by a negative scale, which turns its
    // winding round, still shows. Depth isn't written, so overlapping sprites rely on their
    // drawing order.
    return "Shader \"Sprites/Default\" {\n"
           "Properties {\n"
           "  _MainTex (\"Sprite Texture\", 2D) = \"white\" {}\n"
           "  _AlphaTex (\"External Alpha\", 2D) = \"white\" {}\n"
           "  _AlphaSplitEnabled (\"Split Alpha\", Float) = 0\n"
           "}\n"
           "SubShader {\n"
           "  Tags { \"Queue\"=\"Transparent\" \"RenderType\"=\"Transparent\" }\n"
           "  Pass {\n    Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha\n" +
           ProgramBlocks(kSpriteGLES3, kSpriteGLES,
                         "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0") +
           "  }\n}\nFallback Off\n}\n";
}
// The depth test is the global "orvix_GUIZTestMode": less-or-equal inside
// cameras, always for overlays.
std::string MakeUIDefaultShaderText()
{
    // The names in square brackets are read from the properties when drawing, so a mask changes
    // stencil and colour writes through material values and needs no shader of its own.
    // "orvix_GUIZTestMode" is deliberately absent from the properties, as it is set globally. A
    // new bracketed state needs either a property with a harmless default or a global value.
    return "Shader \"UI/Default\" {\n"
           "Properties {\n"
           "  _MainTex (\"Sprite Texture\", 2D) = \"white\" {}\n"
           // The stencil state a mask's material sets; the defaults draw as
           // without masks.
           "  _StencilCompare (\"Stencil Comparison\", Float) = 8\n"
           "  _StencilRef (\"Stencil Reference\", Float) = 0\n"
           "  _StencilOperation (\"Stencil Operation\", Float) = 0\n"
           "  _StencilWriteBits (\"Stencil Write Mask\", Float) = 255\n"
           "  _StencilReadBits (\"Stencil Read Mask\", Float) = 255\n"
           "  _ColourWriteMask (\"Colour Write Mask\", Float) = 15\n"
           "  _AlphaClip (\"Alpha Clip\", Float) = 0\n"
           "}\n"
           "SubShader {\n"
           "  Tags { \"Queue\"=\"Transparent\" \"IgnoreProjector\"=\"True\" \"RenderType\"=\"Transparent\" }\n"
           "  Pass {\n    Cull Off Lighting Off ZWrite Off ZTest [orvix_GUIZTestMode]\n"
           "    Stencil { Ref [_StencilRef] Comp [_StencilCompare] Pass [_StencilOperation] "
           "ReadMask [_StencilReadBits] WriteMask [_StencilWriteBits] }\n"
           "    ColorMask [_ColourWriteMask]\n"
           "    Blend SrcAlpha OneMinusSrcAlpha\n" +
           ProgramBlocks(kUIDefaultGLES3, kUIDefaultGLES,
                         "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0") +
           "  }\n}\nFallback Off\n}\n";
}
std::string MakeHaloShaderText()
{
    // "_HaloFalloff" isn't a property, so it has to be supplied from outside the material. No
    // ZTest is given, so halos keep the default depth test and nearer surfaces hide them, unlike
    // the lens flare, which sets ZTest Always.
    return "Shader \"Hidden/Internal-Halo\" {\nSubShader {\n"
           "  Tags { \"Queue\"=\"Transparent\" }\n"
           "  Pass {\n    ZWrite Off Cull Off Blend One One\n" +
           ProgramBlocks(kHaloGLES3, kHaloGLES) + "  }\n}\nFallback Off\n}\n";
}

std::string MakeGUITextureShaderText()
{
    // Drawn over whatever is in the target, with no depth test or write. Blending uses the doubled
    // alpha, so the default grey tint blends by the texture's own alpha.
    return "Shader \"Hidden/Internal-GUITexture\" {\n"
           "Properties {\n  _MainTex (\"Texture\", 2D) = \"white\" {}\n}\n"
           "SubShader {\n"
           "  Pass {\n    ZTest Always Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha\n" +
           ProgramBlocks(kGUITextureGLES3, kGUITextureGLES) + "  }\n}\nFallback Off\n}\n";
}

// The inputs the clip, clip text and blit shaders read: position, colour and texture coordinates.
// They share this list, so a fragment stage needing another vertex input means extending it for
// all three.
constexpr const char* kGUIBinds = "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0";

// The frame shared by the clip, clip text and blit shaders. "name" goes after "Hidden/", "program"
// is the finished output of ProgramBlocks, and "blend" has to be a whole state command, such as
// "Blend Off", because it is pasted in as it stands.
std::string MakeGUIShaderText(const char* name, const std::string& program, const char* blend)
{
    // The leading std::string makes the additions string joins; two plain character pointers can't
    // be added.
    return std::string("Shader \"Hidden/") + name + "\" {\n" +
           "Properties {\n  _MainTex (\"Texture\", 2D) = \"white\" {}\n}\n"
           "SubShader {\n"
           "  Pass {\n    ZTest Always Cull Off ZWrite Off " +
           blend + "\n" + program + "  }\n}\nFallback Off\n}\n";
}

std::string MakeGUIClipShaderText()
{
    // The joined texts are temporaries, and their c_str() pointers stay valid until the end of
    // this whole expression, by which time ProgramBlocks has copied them. Keeping such a pointer
    // in a variable for a later statement would leave it dangling.
    return MakeGUIShaderText("Internal-GUITextureClip",
                             ProgramBlocks((std::string(kGUIClipVertexGLES3) + kGUIClipFragmentGLES3).c_str(),
                                           (std::string(kGUIClipVertexGLES) + kGUIClipFragmentGLES).c_str(),
                                           kGUIBinds),
                             "Blend SrcAlpha OneMinusSrcAlpha");
}

std::string MakeGUIClipTextShaderText()
{
    // Uses the same clip vertex stage as MakeGUIClipShaderText, so text and images are cut at the
    // same place. Only the fragment stage differs. The temporaries last through the call here as
    // well.
    return MakeGUIShaderText(
        "Internal-GUITextureClipText",
        ProgramBlocks((std::string(kGUIClipVertexGLES3) + kGUIClipTextFragmentGLES3).c_str(),
                      (std::string(kGUIClipVertexGLES) + kGUIClipTextFragmentGLES).c_str(), kGUIBinds),
        "Blend SrcAlpha OneMinusSrcAlpha");
}

std::string MakeGUIBlitShaderText()
{
    // Blending is switched off explicitly, so the texture replaces the target, alpha included,
    // even where it is transparent.
    return MakeGUIShaderText("Internal-GUITextureBlit", ProgramBlocks(kGUIBlitGLES3, kGUIBlitGLES, kGUIBinds),
                             "Blend Off");
}

// Flares are added over the finished picture with no depth test, so scene geometry doesn't cut
// into them. Hiding a flare behind an object has to be done by its colour or by not drawing it.
std::string MakeFlareShaderText()
{
    // "_FlareTexture" is global: the flare manager sets it per texture.
    return "Shader \"Hidden/Internal-Flare\" {\n"
           "SubShader {\n"
           "  Tags { \"Queue\"=\"Transparent\" }\n"
           "  Pass {\n    ZTest Always Cull Off ZWrite Off Blend One One\n" +
           ProgramBlocks(kFlareGLES3, kFlareGLES) + "  }\n}\nFallback Off\n}\n";
}

// Has no Properties block, so it draws without any material values. The "Opaque" tag lets shader
// replacement by "RenderType" treat objects drawn with it as opaque ones.
std::string MakeErrorShaderText()
{
    return "Shader \"Hidden/InternalErrorShader\" {\nSubShader {\n  Tags { \"RenderType\"=\"Opaque\" }\n  Pass {\n" +
           ProgramBlocks(kMagentaGLES3, kMagentaGLES) + "  }\n}\nFallback Off\n}\n";
}

// Eight passes, one per combination of the clear flags (colour 1, depth 2,
// stencil 4): the clearing quad applies pass (flags & 7).
std::string MakeClearShaderText()
{
    // The fields are filled in declaration order: vertex, fragment, binds, vertex parameters. The
    // offsets have to match the buffer in the compiled vertex program: the 4 x 4 matrix takes 4 x
    // 16 = 64 bytes from 0, "_Depth" follows at 64, and 68 bytes round up to 80 in steps of 16. A
    // change to the program's buffer or its attribute numbers has to be repeated here.
    const MetalSubPrograms metal{kMetalProgram_ClearColor_vert, kMetalProgram_ClearColor_frag,
                                 "Bind \"vertex\" Attr0 Bind \"color\" Attr1",
                                 "ConstBuffer \"VGlobals\" 80 Matrix 0 [glstate_matrix_mvp] "
                                 "Vector 64 [_Depth] 1 BindCB \"VGlobals\" 0"};
    // Built once and pasted into all eight passes, which run the same program and differ only in
    // their render state.
    const std::string program =
        ProgramBlocks(kClearColorGLES3, kClearColorGLES, "Bind \"vertex\" Vertex", &metal);
    // ZTest Always stands in the subshader and so covers every pass; without it the depth already
    // in the target could reject the clearing quad. "_Depth" and "_Stencil" are read by all passes
    // that write those buffers.
    std::string text = "Shader \"Hidden/Internal-Clear\" {\n"
                       "Properties {\n"
                       "  _Depth (\"Depth\", Float) = 1\n"
                       "  _Stencil (\"Stencil\", Float) = 0\n"
                       "}\n"
                       "SubShader {\n"
                       "  ZTest Always Cull Off\n";
    // The loop index becomes the pass index, so this order is what callers select by. Flags 5
    // (colour and stencil) give ZWrite Off, ColorMask RGBA and the stencil block; flags 2 give
    // ZWrite On with ColorMask 0 and no stencil block. Pass 0 writes nothing.
    for (int flags = 0; flags < 8; ++flags)
    {
        text += "  Pass {\n    ZWrite ";
        text += (flags & 2) != 0 ? "On" : "Off";
        text += " ColorMask ";
        // The quad always outputs a colour, so a mask of 0 is what protects the target's colour
        // when only depth or stencil is cleared.
        text += (flags & 1) != 0 ? "RGBA" : "0";
        text += "\n";
        // Comp Always with Replace writes "_Stencil" into every pixel covered. Passes without the
        // block leave the stencil as it is.
        if ((flags & 4) != 0)
            text += "    Stencil { Ref [_Stencil] Comp Always Pass Replace }\n";
        text += program + "  }\n";
    }
    return text + "}\nFallback Off\n}\n";
}
} // namespace

const std::string& GetInternalErrorShaderText()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid between calls. C++ guarantees that only one thread runs the initialisation.
    static const std::string s_Text = MakeErrorShaderText();
    return s_Text;
}

const std::string& GetInternalClearShaderText()
{
    // Kept for the same reason as the error text. This one is worth caching, as it holds eight
    // copies of the program blocks.
    static const std::string s_Text = MakeClearShaderText();
    return s_Text;
}

// Makes ProgramBlocks available outside this file, where the function itself can't be seen. It has
// no parameter for metal programs, so texts made through it hold only the two GLES sub-programs.
std::string MakeGLESProgramBlocks(const char* gles3Text, const char* glesText, const char* binds)
{
    return ProgramBlocks(gles3Text, glesText, binds);
}

const std::string& GetForwardDiffuseShaderText()
{
    // Other files and MakeForwardDiffuseShader get the same string, so the text is put together
    // once however it is asked for.
    static const std::string s_Text = MakeForwardDiffuseShaderText();
    return s_Text;
}

namespace
{
const std::string& GetInternalHaloShaderText()
{
    static const std::string s_Text = MakeHaloShaderText();
    return s_Text;
}

const std::string& GetInternalBlitCopyShaderText()
{
    static const std::string s_Text = MakeBlitCopyShaderText();
    return s_Text;
}

// The common end of all the factories below: it creates the shader object under the instance ID
// asked for, then names it and gives it its text.
Object* MakeShader(InstanceID instanceID, const char* name, const std::string& text)
{
    Object* object = Object::CreateByClassID(Shader::kClassID, instanceID, kMemShader, kCreateObjectDefault);
    Shader* shader = dynamic_cast<Shader*>(object);
    // The cast gives null both when creation failed and when the object isn't a Shader. Returning
    // the object as it came passes a null on to the caller and leaves anything else untouched.
    if (shader == nullptr)
        return object;
    shader->SetHideFlags(kInternalShaderHideFlags);
    // This is the object's name, which is the resource name without ".shader". The name inside the
    // text is separate: "Internal-Halo" here stands beside "Hidden/Internal-Halo" there.
    shader->SetName(name);
    shader->SetScriptText(text, 0);
    return shader;
}

// The factories share this signature so they can all be registered the same way. The unnamed
// number is ignored, since each factory makes a single resource.
Object* MakeErrorShader(int, InstanceID instanceID)
{
    return MakeShader(instanceID, "Internal-ErrorShader", GetInternalErrorShaderText());
}

Object* MakeClearShader(int, InstanceID instanceID)
{
    return MakeShader(instanceID, "Internal-Clear", GetInternalClearShaderText());
}

Object* MakeHaloShader(int, InstanceID instanceID)
{
    return MakeShader(instanceID, "Internal-Halo", GetInternalHaloShaderText());
}

Object* MakeGUITextureShader(int, InstanceID instanceID)
{
    // A local static, so the text is joined when the shader is first requested, and a later
    // request reuses it. The factories without a static here get the same effect from their
    // Get...Text function.
    static const std::string s_Text = MakeGUITextureShaderText();
    return MakeShader(instanceID, "Internal-GUITexture", s_Text);
}

Object* MakeGUIClipShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakeGUIClipShaderText();
    return MakeShader(instanceID, "Internal-GUITextureClip", s_Text);
}

Object* MakeGUIClipTextShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakeGUIClipTextShaderText();
    return MakeShader(instanceID, "Internal-GUITextureClipText", s_Text);
}

Object* MakeGUIBlitShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakeGUIBlitShaderText();
    return MakeShader(instanceID, "Internal-GUITextureBlit", s_Text);
}

Object* MakeFlareShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakeFlareShaderText();
    return MakeShader(instanceID, "Internal-Flare", s_Text);
}

// Passes on the cached blit text. The object has to be named "Internal-BlitCopy" here, while the
// shader text calls itself "Hidden/BlitCopy".
Object* MakeBlitCopyShader(int, InstanceID instanceID)
{
    return MakeShader(instanceID, "Internal-BlitCopy", GetInternalBlitCopyShaderText());
}

Object* MakeDepthNormalsShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakeDepthNormalsShaderText();
    return MakeShader(instanceID, "Camera-DepthNormalTexture", s_Text);
}

Object* MakeSpritesDefaultShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakeSpritesDefaultShaderText();
    return MakeShader(instanceID, "Sprites-Default", s_Text);
}
Object* MakeUIDefaultShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakeUIDefaultShaderText();
    return MakeShader(instanceID, "UI-Default", s_Text);
}
Object* MakeForwardDiffuseShader(int, InstanceID instanceID)
{
    return MakeShader(instanceID, "Internal-ForwardDiffuse", GetForwardDiffuseShaderText());
}

// Ties resource names to the factories above. Each name has to match what requests use, including
// the ".shader" ending.
void RegisterBuiltinShaders(void*)
{
    // Only the function pointer is handed over. For the shaders of this file no text is built and
    // no object created until a factory is called, which keeps startup cheap.
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-ErrorShader.shader", &MakeErrorShader);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-Clear.shader", &MakeClearShader);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-Halo.shader", &MakeHaloShader);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-GUITexture.shader", &MakeGUITextureShader);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-GUITextureClip.shader", &MakeGUIClipShader);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-GUITextureClipText.shader", &MakeGUIClipTextShader);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-GUITextureBlit.shader", &MakeGUIBlitShader);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-Flare.shader", &MakeFlareShader);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-BlitCopy.shader", &MakeBlitCopyShader);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Camera-DepthNormalTexture.shader", &MakeDepthNormalsShader);
    // These three names come from shared constants, so code that requests them and this list can't
    // drift apart.
    RegisterBuiltinResourceFactory(Shader::kClassID, kForwardDiffuseShaderResource, &MakeForwardDiffuseShader);
    RegisterBuiltinResourceFactory(Shader::kClassID, kSpritesDefaultShaderResource, &MakeSpritesDefaultShader);
    RegisterBuiltinResourceFactory(Shader::kClassID, kUIDefaultShaderResource, &MakeUIDefaultShader);
    // The shaders kept in other files are switched by a flag: true here registers them, false in
    // UnregisterBuiltinShaders takes them out.
    RegisterDeferredLightingShaders(true);
    RegisterDeferredShadingShaders(true);
    RegisterDeferredReflectionsShader(true);
    RegisterGIDebugShaders(true);
}

// The mirror image of RegisterBuiltinShaders. A shader added there needs its line here too, under
// exactly the same name and class, or its factory pointer stays registered after shutdown.
void UnregisterBuiltinShaders(void*)
{
    // Registering null under a name replaces the factory that was set for it.
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-ErrorShader.shader", nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-Clear.shader", nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-Halo.shader", nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-GUITexture.shader", nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-GUITextureClip.shader", nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-GUITextureClipText.shader", nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-GUITextureBlit.shader", nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-Flare.shader", nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-BlitCopy.shader", nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Camera-DepthNormalTexture.shader", nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, kForwardDiffuseShaderResource, nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, kSpritesDefaultShaderResource, nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, kUIDefaultShaderResource, nullptr);
    // The same functions as at startup, now with false, so these groups need no separate list of
    // names here.
    RegisterDeferredLightingShaders(false);
    RegisterDeferredShadingShaders(false);
    RegisterDeferredReflectionsShader(false);
    RegisterGIDebugShaders(false);
}

// Exists for its constructor, which receives the startup and shutdown functions while the
// program's static objects are being set up. Nothing else in the file refers to it, and no other
// code here calls the two functions, so without this object the shaders would not be registered.
const StartupShutdownRegistrar s_BuiltinShaders(&RegisterBuiltinShaders, &UnregisterBuiltinShaders);
} // namespace
