// A property name by its text, as the shader tests write them.
#pragma once

#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"

inline Glintform::FastPropertyName Name(const char* text)
{
    return Glintform::FastPropertyName{GetPropertyNameID(text)};
}
