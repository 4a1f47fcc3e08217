#version 450
// The final blit's quad: x, y in clip space and u, v in the last two lanes.
layout(location = 0) in vec4 in_pos;
layout(location = 0) out vec2 texcoord;
void main()
{
    gl_Position = vec4(in_pos.x, in_pos.y, 0.0, 1.0);
    texcoord = in_pos.zw;
}
