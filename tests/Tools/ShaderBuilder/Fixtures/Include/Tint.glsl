mediump vec4 Tint(mediump vec4 c)
{
#ifdef TINT_ON
    return c * vec4(1.0, 0.5, 0.5, 1.0);
#else
    return c;
#endif
}
