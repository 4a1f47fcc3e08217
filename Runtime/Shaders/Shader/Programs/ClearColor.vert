#version 450
// The clearing quad: position and colour, the depth from "_Depth".
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
layout(set = 0, binding = 8) uniform VGlobals
{
    mat4 glstate_matrix_mvp;
    float _Depth;
};
layout(location = 0) out vec4 xlv_COLOR;
void main()
{
    gl_Position = vec4((glstate_matrix_mvp * in_POSITION0).xy, _Depth, 1.0);
    xlv_COLOR = in_COLOR0;
}
