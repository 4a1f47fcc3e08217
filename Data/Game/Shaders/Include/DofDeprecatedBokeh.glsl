// The older depth of field's bokeh sprites: one quad per cell of the cached
// quad meshes, its four vertices on the cell's point. Each grows about the
// point by the blur amount a of the bokeh source's texel at the cell (second
// coordinates); a cell with a = 0 draws nothing. The sprite image (first
// coordinates) is tinted by that texel and _Intensity, and added.
uniform highp vec4 _BokehScaleAspect;
uniform mediump float _Intensity;
uniform mediump sampler2D _BokehSource;
uniform mediump sampler2D _MainTex;

#ifdef BOKEHD_VERTEX
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
in highp vec4 in_TEXCOORD1;
out highp vec2 xlv_TEXCOORD0;
out mediump vec3 xlv_COLOR0;
void main()
{
    ivec2 size = textureSize(_BokehSource, 0);
    ivec2 cell = clamp(ivec2(floor(in_TEXCOORD1.xy * vec2(size) + 0.5)), ivec2(0), size - 1);
    mediump vec4 texel = texelFetch(_BokehSource, cell, 0);
    // The meshes hold clip-space points: no matrix applies.
    highp vec2 position = in_POSITION0.xy + (in_TEXCOORD0.xy - 0.5) * _BokehScaleAspect.xy * texel.a;
    gl_Position = texel.a > 0.0 ? vec4(position, 0.0, 1.0) : vec4(2.0, 2.0, 2.0, 1.0);
    xlv_TEXCOORD0 = in_TEXCOORD0.xy;
    xlv_COLOR0 = texel.rgb * _Intensity;
}
#else
in highp vec2 xlv_TEXCOORD0;
in mediump vec3 xlv_COLOR0;
out mediump vec4 fragColor;
void main()
{
    fragColor = vec4(texture(_MainTex, xlv_TEXCOORD0).rgb * xlv_COLOR0, 0.0);
}
#endif
