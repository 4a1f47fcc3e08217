// The vertex section of the grain-grid passes: the quad's corner in the
// 0..1 orthographic space is also where it reads the screen image, and the
// unit-0 coordinate is the quad's window of the noise texture.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 xlv_TEXCOORD0;
out highp vec2 xlv_TEXCOORD1;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    xlv_TEXCOORD0 = in_POSITION0.xy;
    xlv_TEXCOORD1 = in_TEXCOORD0.xy;
}
#endif
