Shader "Kelvandor/Splash" {
Properties {
  _MainTex ("Splash Texture", 2D) = "white" {}
  _EffectTex ("Secondary Texture", 2D) = "white" {}
  _EffectOn ("Effect Switch", Int) = 0
  _EffectValue ("Fade", Float) = 0
}
SubShader {
  Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
  Pass {
    Cull Off Lighting Off ZWrite Off ZTest Always
    Blend SrcAlpha OneMinusSrcAlpha
    PROGRAM
#version 300 es
// The start scene's splash image: the raw image's texture and colour, its
// alpha scaled by the fade value the loading screen tweens (0 hidden, 1 shown).
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out mediump vec4 xlv_COLOR;
out highp vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    xlv_COLOR = in_COLOR0;
    xlv_TEXCOORD0 = in_TEXCOORD0.xy;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform lowp sampler2D _MainTex;
uniform mediump float _EffectValue;
in mediump vec4 xlv_COLOR;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    fragColor = texture(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;
    fragColor.a *= clamp(_EffectValue, 0.0, 1.0);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
