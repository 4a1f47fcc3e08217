#version 450
// Positions from vertex attribute 0, moved by the stage's first constant.
layout(location = 0) in vec2 position;
layout(set = 0, binding = 8) uniform VGlobals
{
    vec4 offset;
};
void main()
{
    gl_Position = vec4(position + offset.xy, 0.0, 1.0);
}
