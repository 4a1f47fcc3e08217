// The device built-in slot of a name, looked up in the built-in name tables
// on first use and kept (the tables' order never changes); -1 while the
// tables do not exist yet.
#pragma once

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"

class BuiltinSlot
{
public:
    typedef bool (*Lookup)(const char* name, int* index);

    BuiltinSlot(Lookup lookup, const char* name) : m_Lookup(lookup), m_Name(name) {}

    int Get()
    {
        if (m_Index < 0)
            m_Lookup(m_Name, &m_Index);
        return m_Index;
    }

private:
    Lookup m_Lookup;
    const char* m_Name;
    int m_Index = -1;
};

inline BuiltinSlot BuiltinVectorSlot(const char* name)
{
    return BuiltinSlot([](const char* text, int* index) { return IsBuiltinVector(text, index); }, name);
}
inline BuiltinSlot BuiltinTextureSlot(const char* name)
{
    return BuiltinSlot([](const char* text, int* index) { return IsBuiltinTexture(text, index); }, name);
}
inline BuiltinSlot BuiltinMatrixSlot(const char* name)
{
    return BuiltinSlot([](const char* text, int* index) { return IsBuiltinMatrix(text, index); }, name);
}
