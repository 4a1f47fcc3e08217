// Program variants of one pass stage: each SubProgram is one compiled
// variant (text, keywords, parameter layout, channel bindings, GPU program
// made on first use); a Program chooses, per requested keyword set, the
// variant that fits best and caches the choice. Main thread; variants are
// deleted only through the device's DestroySubProgram.
#pragma once

#include "Runtime/Base/Containers/ThreadSharedObject.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GpuProgram;
class GpuProgramParameters;
struct GpuProgramPropertyNameCollector;

// Slots of a pass's programs: 0 unused, 1 vertex, 2 fragment, 3 geometry,
// 4 hull, 5 domain.
enum : int
{
    kGlintformStageCount = 6,
};

// Built-in keyword indices whose use marks a program as shadow-aware.
enum : int
{
    kShadowsDepthKeyword = 6,
    kShadowsScreenKeyword = 7,
    kShadowsCubeKeyword = 8,
};

// The name of the shader being converted; variants copy it to name their
// GPU programs, and unsupported-pass lines print it.
const char* GetCurrentShaderName();
void SetCurrentShaderName(const char* name);

namespace Glintform
{
class SubProgram
{
public:
    // passProperties: the owning pass's referenced properties (may be null),
    // which program creation adds to.
    SubProgram(const std::string& source, GpuProgramPropertyNameCollector* passProperties);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    void EnsureCompiled();

    GpuProgramParameters& GetParameters() { return *m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return *m_Parameters; }
    ChannelAssigns& GetChannels() { return m_Channels; }
    const ChannelAssigns& GetChannels() const { return m_Channels; }
    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    // Tests and back ends that make the program themselves.
    void SetGpuProgram(GpuProgram* program) { m_GpuProgram = program; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    void SetKeywords(const ShaderKeywordSet& keywords) { m_Keywords = keywords; }
    const std::string& GetSource() const { return m_Source; }
    const std::string& GetShaderName() const { return m_ShaderName; }

private:
    std::unique_ptr<GpuProgramParameters> m_Parameters;
    ChannelAssigns m_Channels;
    GpuProgram* m_GpuProgram = nullptr;
    ShaderKeywordSet m_Keywords;
    std::string m_Source;
    std::string m_ShaderName;
    GpuProgramPropertyNameCollector* m_PassProperties;
};

// Status of GetMatchingSubProgram.
enum : int
{
    kSubProgramReady = 0,
    kSubProgramUnusable = 2,
};

class Program : public ThreadSharedObject
{
public:
    // Made with the Shader label; Release frees it with that label.
    static Program* Create(int variantCount, int stage);
    void Release();

    void AddSubProgram(SubProgram* subProgram);
    bool IsSupported() const { return m_Populated && !m_SubPrograms.empty(); }
    void AddExcludedKeys(const ShaderKeywordSet& keys);
    void RemoveVariants(const std::vector<ShaderKeywordSet>& keys);
    int FindBestVariant(const ShaderKeywordSet& requested) const;
    SubProgram* GetMatchingSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet& keys, int& status);
    void UpdateUsesShadowKeywords();

    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }
    int GetSubProgramCount() const { return static_cast<int>(m_SubPrograms.size()); }
    SubProgram* GetSubProgram(int index) const { return m_SubPrograms[index]; }
    const std::vector<ShaderKeywordSet>& GetExcludedKeys() const { return m_ExcludedKeys; }
    int GetStage() const { return m_Stage; }
    // The highest device shader level its variants were made for (0: none
    // named), recorded as they are added at load.
    int GetShaderLevel() const { return m_ShaderLevel; }
    void RaiseShaderLevel(int level)
    {
        m_ShaderLevel = level > m_ShaderLevel ? level : m_ShaderLevel;
    }
    // Cache shape, for tests of growth and shrink.
    int GetCacheBucketCount() const { return static_cast<int>(m_Cache.size()); }
    int GetCacheEntryCount() const { return m_CacheUsed; }

private:
    Program(int variantCount, int stage);
    ~Program() override;

    struct CacheBucket
    {
        ShaderKeywordSet key;
        SubProgram* value;
    };
    static ShaderKeywordSet EmptyCacheKey();
    static bool IsEmptyKey(const ShaderKeywordSet& key);
    void ResetCache();
    CacheBucket* FindBucket(const ShaderKeywordSet& key);
    void InsertCached(const ShaderKeywordSet& key, SubProgram* value);
    void Rehash(std::size_t bucketCount);

    std::vector<SubProgram*> m_SubPrograms;
    std::vector<ShaderKeywordSet> m_VariantKeys;
    std::vector<CacheBucket> m_Cache;
    int m_CacheUsed = 0;
    std::vector<ShaderKeywordSet> m_ExcludedKeys;
    int m_Stage;
    int m_ShaderLevel = 0;
    bool m_Populated = false;
    bool m_UsesShadowKeywords = false;
};

// The bucket of a keyword set in a cache of bucketCount (a power of two) buckets.
std::size_t ProgramCacheBucket(const ShaderKeywordSet& key, std::size_t bucketCount);
} // namespace Glintform
