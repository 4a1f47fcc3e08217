Shader "Race/ThemeBlend" {
Properties {
  _MainTex ("Theme", 2D) = "white" {}
  _SecondTex ("Next Theme", 2D) = "white" {}
  _ExtraTex ("Detail", 2D) = "white" {}
  _Blend ("Blend", Float) = 0
  _RacerPosition ("Racer Position", Vector) = (0,0,0,0)
  _TintColor ("Tint", Color) = (1,1,1,1)
}
SubShader {
  Tags { "Queue"="Geometry" "RenderType"="Opaque" }
  Pass {
    Lighting Off
    PROGRAM
#version 300 es
// A track surface the combo themes restyle: the theme texture cross-faded
// into the next one by _Blend, times the detail texture and the tint, and
// lit a little around the racer. The textures are mapped by world position
// so one tile size holds on every stretched slab, and the swapped textures
// keep their scale.
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 xlv_WORLD;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    xlv_WORLD = (_Object2World * in_POSITION0).xyz;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _SecondTex;
uniform lowp sampler2D _ExtraTex;
uniform mediump float _Blend;
uniform highp vec4 _RacerPosition;
uniform mediump vec4 _TintColor;
in highp vec3 xlv_WORLD;
out mediump vec4 fragColor;
void main()
{
    // Side faces take y into the first coordinate so they are not streaks.
    highp vec2 uv = vec2(xlv_WORLD.x + xlv_WORLD.y, xlv_WORLD.z) * 0.125;
    vec4 theme = mix(texture(_MainTex, uv), texture(_SecondTex, uv), clamp(_Blend, 0.0, 1.0));
    vec4 base = theme * texture(_ExtraTex, uv * 4.0) * _TintColor;
    // A soft pool of light 6 units wide under the racer (x, z).
    float near = 1.0 - smoothstep(0.0, 6.0, distance(xlv_WORLD.xz, _RacerPosition.xz));
    fragColor = vec4(base.rgb + 0.25 * near * _TintColor.rgb, 1.0);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
