// ShaderVariantCollection: the shader variants a game asks to have compiled
// before their first use, as shaders with the pass types and keyword sets to
// draw once each. The graphics settings warm up the collections they preload
// at graphics start-up through the warm-up installed here. Main thread.
#pragma once

#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"

#include <cstdint>
#include <map>
#include <vector>

class Shader;

// One variant: the pass type (a pass's light mode, 0 to 11) and the keywords.
struct ShaderVariant
{
    std::int32_t passType = 0;
    ShaderKeywordSet keywords;
};

// Orders shader references by instance ID.
struct ShaderReferenceLess
{
    bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const
    {
        return a.GetInstanceID() < b.GetInstanceID();
    }
};

class ShaderVariantCollection : public NamedObject
{
public:
    typedef std::map<PPtr<Shader>, std::vector<ShaderVariant>, ShaderReferenceLess> ShaderMap;

    ShaderVariantCollection(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // Appends a variant to the shader's list.
    void AddVariant(const PPtr<Shader>& shader, const ShaderVariant& variant)
    {
        m_Shaders[shader].push_back(variant);
    }
    const ShaderMap& GetShaders() const { return m_Shaders; }
    bool IsWarmedUp() const { return m_WarmedUp; }
    // WarmUpShaderVariantCollection on this collection.
    void WarmUp();

private:
    friend void WarmUpShaderVariantCollection(ShaderVariantCollection& collection);

    ShaderMap m_Shaders;
    bool m_WarmedUp = false;
};

// Draws every listed variant whose program is not loaded yet once, off
// screen, so that the device compiles it; the second call does nothing.
void WarmUpShaderVariantCollection(ShaderVariantCollection& collection);
