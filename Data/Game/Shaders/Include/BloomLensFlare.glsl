// The ghost flares: four copies of the image scaled about the centre (two
// of them mirrored), each tinted by its colour and added up.
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _FlareColor1;
uniform mediump vec4 _FlareColor2;
uniform mediump vec4 _FlareColor3;
uniform mediump vec4 _FlareColor4;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

// Clamped to the edge texels' centres, so a ghost reaching past the image
// repeats its border whatever the texture's own wrap.
mediump vec3 Ghost(highp vec2 uv, highp float scale)
{
    highp vec2 h = 0.5 / vec2(textureSize(_MainTex, 0));
    return texture(_MainTex, clamp(0.5 + (uv - 0.5) * scale, h, 1.0 - h)).rgb;
}

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec3 sum = _FlareColor1.rgb * Ghost(uv, -1.0) + _FlareColor2.rgb * Ghost(uv, -0.5) +
                       _FlareColor3.rgb * Ghost(uv, 0.5) + _FlareColor4.rgb * Ghost(uv, 1.5);
    fragColor = vec4(sum, texture(_MainTex, uv).a);
}
