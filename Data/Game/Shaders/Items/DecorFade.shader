Shader "Items/DecorFade" {
Properties {
  _Color ("Tint", Color) = (1,1,1,1)
  _Fade ("Fade", Float) = 1
  _Band ("Band", Float) = 0.5
  _BodySize ("Body Size", Vector) = (1,1,1,0)
}
SubShader {
  Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
  Pass {
    Lighting Off ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    PROGRAM
#version 300 es
// A carousel item's decoration, faded in and out: the tint on a band of
// width _Band along each face's edges (0.5 covers the face), its alpha times
// _Fade. Drawn over the body as the item's second material, it frames the
// faces and leaves their middles to the paint. Box-mapped as the body is,
// over a body of _BodySize.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _BodySize;
out highp vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vec3 n = abs(in_NORMAL0);
    vec3 p = in_POSITION0.xyz / _BodySize.xyz;
    xlv_TEXCOORD0 = (n.x > 0.5 ? p.zy : (n.y > 0.5 ? p.xz : p.xy)) + 0.5;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump float _Fade;
uniform mediump float _Band;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    vec2 uv = xlv_TEXCOORD0;
    float edge = min(min(uv.x, 1.0 - uv.x), min(uv.y, 1.0 - uv.y));
    float band = edge < _Band ? 1.0 : 0.0;
    fragColor = vec4(_Color.rgb, _Color.a * _Fade * band);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
