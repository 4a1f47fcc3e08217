#version 450
// The colour from the stage's first constant.
layout(set = 0, binding = 9) uniform FGlobals
{
    vec4 colour;
};
layout(location = 0) out vec4 fragColour;
void main()
{
    fragColour = colour;
}
