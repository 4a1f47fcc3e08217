Shader "ImageEffects/Antialiasing/LumaEdge" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _AaParam1 ("Absolute edge threshold", Float) = 0.05
  _AaParam2 ("Relative edge threshold", Float) = 0.2
  _AaParam3 ("Blend strength", Float) = 4
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#include "LensCommon.glsl"
uniform highp float _AaParam1;
uniform highp float _AaParam2;
uniform highp float _AaParam3;
void main()
{
    Cross k = CrossAt(xlv_TEXCOORD0);
    mediump float lc = L(k.c.rgb);
    mediump float ln = L(k.n.rgb);
    mediump float ls = L(k.s.rgb);
    mediump float le = L(k.e.rgb);
    mediump float lw = L(k.w.rgb);
    mediump float range = LumaRange(k);
    mediump float lmax = max(max(max(lc, ln), max(ls, le)), lw);
    if (range < max(_AaParam1, _AaParam2 * lmax))
    {
        fragColor = k.c;
        return;
    }
    // Blend across the edge: along the axis whose second difference is larger.
    mediump vec3 p = abs(ln + ls - 2.0 * lc) >= abs(le + lw - 2.0 * lc) ? (k.n.rgb + k.s.rgb) * 0.5
                                                                         : (k.e.rgb + k.w.rgb) * 0.5;
    fragColor = vec4(mix(k.c.rgb, p, clamp(range * _AaParam3, 0.0, 1.0) * 0.5), k.c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
