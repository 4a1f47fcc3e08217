// Reading 256-texel lookup rows: x in 0..1 lands on the centre of texel
// round(x * 255), so the 256 baked values are hit exactly and read linearly
// between them.
mediump float Lut256(mediump float x)
{
    return (clamp(x, 0.0, 1.0) * 255.0 + 0.5) / 256.0;
}

// Each channel through its own row of a 256 x 4 response texture: red in row
// 0, green in row 1, blue in row 2.
mediump vec3 CurvesOf(lowp sampler2D rows, mediump vec3 c)
{
    return vec3(texture(rows, vec2(Lut256(c.r), 0.125)).r, texture(rows, vec2(Lut256(c.g), 0.375)).g,
                texture(rows, vec2(Lut256(c.b), 0.625)).b);
}
