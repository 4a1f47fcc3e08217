#version 450
// The source texture, sampled linearly with clamped coordinates.
layout(set = 0, binding = 0) uniform sampler2D tex;
layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 frag_data;
void main()
{
    frag_data = texture(tex, texcoord);
}
