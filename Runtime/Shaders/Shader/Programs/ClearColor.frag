#version 450
layout(location = 0) in vec4 xlv_COLOR;
layout(location = 0) out vec4 fragColor;
void main()
{
    fragColor = xlv_COLOR;
}
