// The compute bokeh of the depth of field (GLSL ES 3.10), chosen by
// BOKEH_PASS. Pass 0 passes the image on and appends a point for each bright,
// blurred texel to the buffer bound as random-write target 1; passes 1 and 2
// draw one point sprite per appended point. A point is seven floats: uv,
// size, colour and a one. Neither pass touches an element past the buffer's
// end, whatever the counter says. Included once in each stage section: the
// stage is BOKEH_VERTEX or BOKEH_FRAGMENT.
struct BokehPoint
{
    highp float u;
    highp float v;
    highp float size;
    highp float r;
    highp float g;
    highp float b;
    highp float one;
};
uniform highp vec4 _BokehParams;

#if BOKEH_PASS == 0
layout(std430, binding = 1) writeonly buffer _BokehPoints { BokehPoint appended[]; };
layout(binding = 0, offset = 0) uniform atomic_uint _BokehPoints_counter;
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _LowResColor;
uniform mediump sampler2D _ForegroundCocMask;
uniform highp float _SpawnHeuristic;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec4 c = texture(_MainTex, uv);
    fragColor = c;
    highp vec2 px = 1.0 / vec2(textureSize(_LowResColor, 0));
    mediump vec4 l = texture(_LowResColor, uv);
    mediump vec3 m = 0.25 * (texture(_LowResColor, uv + vec2(-px.x, -px.y)).rgb +
                             texture(_LowResColor, uv + vec2(px.x, -px.y)).rgb +
                             texture(_LowResColor, uv + vec2(-px.x, px.y)).rgb +
                             texture(_LowResColor, uv + vec2(px.x, px.y)).rgb);
    if (L(l.rgb) - L(m) > _BokehParams.z && c.a > _SpawnHeuristic &&
        texture(_ForegroundCocMask, uv).a == 0.0)
    {
        uint index = atomicCounterIncrement(_BokehPoints_counter);
        if (index < uint(appended.length()))
        {
            appended[index] = BokehPoint(uv.x, uv.y, c.a * _BokehParams.w, l.r * _BokehParams.y,
                                         l.g * _BokehParams.y, l.b * _BokehParams.y, 1.0);
        }
    }
}
#elif defined(BOKEH_VERTEX)
layout(std430, binding = 0) readonly buffer _PointBuffer { BokehPoint points[]; };
uniform highp vec4 _BokehScreenParams;
out mediump vec3 xlv_COLOR0;
void main()
{
    int k = gl_VertexID;
    if (k >= points.length())
    {
        // Outside the clip volume: nothing is drawn.
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        gl_PointSize = 1.0;
        xlv_COLOR0 = vec3(0.0);
        return;
    }
    BokehPoint p = points[k];
    gl_Position = vec4(p.u * 2.0 - 1.0, p.v * 2.0 - 1.0, 0.0, 1.0);
    gl_PointSize = max(1.0, p.size * _BokehParams.x * _BokehScreenParams.z);
    xlv_COLOR0 = vec3(p.r, p.g, p.b);
}
#else
uniform mediump sampler2D _MainTex;
in mediump vec3 xlv_COLOR0;
out mediump vec4 fragColor;
void main()
{
    // Point coordinates run down the sprite; the texture's rows run up.
    mediump vec3 sprite = texture(_MainTex, vec2(gl_PointCoord.x, 1.0 - gl_PointCoord.y)).rgb;
    fragColor = vec4(sprite * xlv_COLOR0, 0.0);
}
#endif
