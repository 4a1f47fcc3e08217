/*
 * Chooses the shader variant that best fits a requested keyword set, compiles it on demand and
 * remembers the choice. A SubProgram keeps its source until the graphics device has built it; a
 * Program owns its variants in two vectors that share one index, subprograms and their keywords.
 * GetMatchingSubProgram tries the hash cache, then scores the variants, compiles the winner and
 * stores the answer. The cache holds plain pointers to variants, so it must be emptied before any
 * of them is destroyed.
 */
#include "Runtime/Shaders/Passes/GlintformProgram.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"

#include <bit>
#include <climits>
#include <new>

namespace
{
// Each SubProgram copies this when constructed, so the name must be set before variants are
// created.
std::string s_CurrentShaderName;

void DeleteSubProgram(Glintform::SubProgram* subProgram)
{
    delete subProgram;
}

// The device layer deletes variants through this.
struct SubProgramDeleterRegistration
{
    // Runs during static initialisation, so the deleter is in place before ordinary code creates
    // variants.
    SubProgramDeleterRegistration() { RegisterSubProgramDeleter(DeleteSubProgram); }
} s_SubProgramDeleterRegistration;

// Must be a power of two: the hash and the probing wrap by masking with the size minus one.
constexpr std::size_t kMinCacheBuckets = 32;

// Each keyword in common adds 1, each one the variant has unasked costs 16, and requested ones it
// lacks cost nothing. For a request of A, B, C, a variant A, B scores 2, while A, B, C, D scores 3
// - 16 = -13.
int ScoreVariant(const ShaderKeywordSet& variant, const ShaderKeywordSet& requested)
{
    int score = 0;
    for (int word = 0; word < 2; ++word)
    {
        const std::uint64_t v = variant.GetWord(word);
        const std::uint64_t r = requested.GetWord(word);
        score += std::popcount(v & r) - 16 * std::popcount(v & ~r);
    }
    return score;
}
} // namespace

const char* GetCurrentShaderName()
{
    // The pointer refers to the stored string and is good only until the name is next set.
    return s_CurrentShaderName.c_str();
}

void SetCurrentShaderName(const char* name)
{
    // Null is mapped to an empty name because a std::string cannot be assigned a null pointer.
    s_CurrentShaderName = name != nullptr ? name : "";
}

namespace Glintform
{
// Nothing is compiled here. passProperties is kept as a plain pointer, so it must stay alive until
// EnsureCompiled has used it.
SubProgram::SubProgram(const std::string& source, GpuProgramPropertyNameCollector* passProperties)
    : m_Parameters(std::make_unique<GpuProgramParameters>())
    , m_Source(source)
    , m_ShaderName(s_CurrentShaderName)
    , m_PassProperties(passProperties)
{
}

SubProgram::~SubProgram()
{
    if (m_GpuProgram != nullptr)
        GetGfxDevice().DestroyGpuProgram(m_GpuProgram);
}

void SubProgram::EnsureCompiled()
{
    if (m_GpuProgram != nullptr)
        return;
    CreateGpuProgramOutput output;
    output.SetNameCollector(m_PassProperties);
    output.SetShaderName(m_ShaderName.c_str());
    m_GpuProgram = GetGfxDevice().CreateGpuProgram(m_Source, output);
    GetGfxDevice().SetGpuProgramName(m_GpuProgram, m_ShaderName.c_str());
    if (output.HasParameters())
        m_Parameters = output.TakeParameters();
    if (output.HasChannelAssigns())
        m_Channels = output.GetChannelAssigns();
    // Source and name are dropped only on success, so a failed compile can be retried. Swapping
    // with a temporary frees the memory, which clear() need not do.
    if (m_GpuProgram != nullptr)
    {
        std::string().swap(m_Source);
        std::string().swap(m_ShaderName);
    }
}

std::size_t ProgramCacheBucket(const ShaderKeywordSet& key, std::size_t bucketCount)
{
    // Only the first keyword word is hashed. Keys differing just in the second start at the same
    // bucket and are told apart by comparison.
    std::uint64_t h = key.GetWord(0) * 4097u + 0x7ED55D16u;
    h = (h ^ (h >> 19)) ^ 0xC761C23Cu;
    h = h * 33u + 0x165667B1u;
    return static_cast<std::size_t>(h & (bucketCount - 1));
}

Program* Program::Create(int variantCount, int stage)
{
    // The memory label must match the one Release passes on when the last reference goes.
    void* memory = MemoryAllocate(sizeof(Program), kMemShader, alignof(Program), __FILE__, __LINE__);
    return ::new (memory) Program(variantCount, stage);
}

void Program::Release()
{
    ThreadSharedObject::Release(kMemShader);
}

Program::Program(int variantCount, int stage) : m_Stage(stage)
{
    // The count is just a size hint; more variants can be added.
    if (variantCount > 0)
    {
        m_SubPrograms.reserve(static_cast<std::size_t>(variantCount));
        m_VariantKeys.reserve(static_cast<std::size_t>(variantCount));
    }
    ResetCache();
}

Program::~Program()
{
    GfxDevice& device = GetGfxDevice();
    for (SubProgram* subProgram : m_SubPrograms)
        device.DestroySubProgram(subProgram);
}

// Takes ownership. A compiled but unsupported variant is destroyed here, so the caller must not
// use the pointer afterwards. One not yet compiled is kept and judged when first chosen.
void Program::AddSubProgram(SubProgram* subProgram)
{
    m_Populated = true;
    GpuProgram* gpuProgram = subProgram->GetGpuProgram();
    if (gpuProgram != nullptr && !gpuProgram->IsSupported())
    {
        AddExcludedKeys(subProgram->GetKeywords());
        // Through the device: a threaded device frees GPU programs on its render thread.
        GetGfxDevice().DestroySubProgram(subProgram);
        return;
    }
    m_SubPrograms.push_back(subProgram);
    m_VariantKeys.push_back(subProgram->GetKeywords());
}

void Program::AddExcludedKeys(const ShaderKeywordSet& keys)
{
    for (const ShaderKeywordSet& excluded : m_ExcludedKeys)
        if (excluded == keys)
            return;
    m_ExcludedKeys.push_back(keys);
}

void Program::RemoveVariants(const std::vector<ShaderKeywordSet>& keys)
{
    // Cached entries may point at variants about to be destroyed, so the cache is emptied first.
    ResetCache();
    GfxDevice& device = GetGfxDevice();
    for (const ShaderKeywordSet& remove : keys)
    {
        for (std::size_t i = 0; i < m_VariantKeys.size();)
        {
            if (!(m_VariantKeys[i] == remove))
            {
                ++i;
                continue;
            }
            // The last entry fills the gap in both vectors, keeping their indices matched, and i
            // stays put so the moved entry is tested too. Removing A from A, B, C leaves C, B.
            device.DestroySubProgram(m_SubPrograms[i]);
            m_SubPrograms[i] = m_SubPrograms.back();
            m_VariantKeys[i] = m_VariantKeys.back();
            m_SubPrograms.pop_back();
            m_VariantKeys.pop_back();
        }
    }
}

int Program::FindBestVariant(const ShaderKeywordSet& requested) const
{
    // Starting at the lowest int lets a variant with a negative score win when nothing better
    // exists.
    int best = INT_MIN;
    int result = -1;
    for (std::size_t i = 0; i < m_VariantKeys.size(); ++i)
    {
        const int score = ScoreVariant(m_VariantKeys[i], requested);
        // A tie keeps the earlier variant. An excluded one does not raise best, so a lower-scoring
        // usable variant can still be picked.
        if (score <= best)
            continue;
        bool excluded = false;
        for (const ShaderKeywordSet& keys : m_ExcludedKeys)
            excluded = excluded || keys == m_VariantKeys[i];
        if (excluded)
            continue;
        best = score;
        result = static_cast<int>(i);
    }
    return result;
}

// keys receives the keywords of the variant returned, or the request itself if there is none.
SubProgram* Program::GetMatchingSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet& keys, int& status)
{
    status = kSubProgramReady;
    keys = requested;
    if (m_SubPrograms.empty())
        return nullptr;
    if (CacheBucket* hit = FindBucket(requested))
    {
        // A hit holding null means an earlier search found no variant, which differs from a miss.
        if (hit->value != nullptr)
            keys = hit->value->GetKeywords();
        return hit->value;
    }
    const int index = FindBestVariant(requested);
    SubProgram* chosen = index >= 0 ? m_SubPrograms[static_cast<std::size_t>(index)] : nullptr;
    if (chosen != nullptr)
    {
        keys = chosen->GetKeywords();
        chosen->EnsureCompiled();
        GpuProgram* gpuProgram = chosen->GetGpuProgram();
        if (gpuProgram == nullptr || !gpuProgram->IsSupported())
        {
            // Excluding the variant's keys makes the next search pass over it. Nothing is cached,
            // so that search does happen.
            AddExcludedKeys(requested);
            AddExcludedKeys(keys);
            status = kSubProgramUnusable;
            return chosen;
        }
    }
    InsertCached(requested, chosen);
    return chosen;
}

void Program::UpdateUsesShadowKeywords()
{
    // Recomputed from the current variants, so it must be called again after they change.
    m_UsesShadowKeywords = false;
    for (const ShaderKeywordSet& keys : m_VariantKeys)
        m_UsesShadowKeywords = m_UsesShadowKeywords || keys.IsEnabled(kShadowsDepthKeyword) ||
                               keys.IsEnabled(kShadowsScreenKeyword) || keys.IsEnabled(kShadowsCubeKeyword);
}

// Marks a free bucket: all 64 bits of the first word set, the second word zero.
ShaderKeywordSet Program::EmptyCacheKey()
{
    ShaderKeywordSet key;
    for (int bit = 0; bit < 64; ++bit)
        key.Enable(bit);
    return key;
}

bool Program::IsEmptyKey(const ShaderKeywordSet& key)
{
    return key.GetWord(0) == ~std::uint64_t(0) && key.GetWord(1) == 0;
}

void Program::ResetCache()
{
    m_Cache.assign(kMinCacheBuckets, CacheBucket{EmptyCacheKey(), nullptr});
    m_CacheUsed = 0;
}

Program::CacheBucket* Program::FindBucket(const ShaderKeywordSet& key)
{
    const std::size_t mask = m_Cache.size() - 1;
    std::size_t position = ProgramCacheBucket(key, m_Cache.size());
    // Steps grow by one, so from bucket 5 the search visits 5, 6, 8, 11. In a power-of-two table
    // this reaches every bucket. A free bucket ends it, as entries are not removed one by one.
    for (std::size_t step = 1; step <= m_Cache.size(); ++step)
    {
        CacheBucket& bucket = m_Cache[position];
        if (IsEmptyKey(bucket.key))
            return nullptr;
        if (bucket.key == key)
            return &bucket;
        position = (position + step) & mask;
    }
    return nullptr;
}

void Program::InsertCached(const ShaderKeywordSet& key, SubProgram* value)
{
    // The empty-bucket marker itself cannot be cached; such a request is
    // simply searched again next time.
    if (IsEmptyKey(key))
        return;
    // Keeps the table at most half full, so the endless loop below finds a free bucket. With 32
    // buckets the 17th entry gives 34 > 32 and doubles the table to 64.
    if (static_cast<std::size_t>(m_CacheUsed + 1) * 2 > m_Cache.size())
        Rehash(m_Cache.size() * 2);
    const std::size_t mask = m_Cache.size() - 1;
    std::size_t position = ProgramCacheBucket(key, m_Cache.size());
    for (std::size_t step = 1;; ++step)
    {
        CacheBucket& bucket = m_Cache[position];
        if (IsEmptyKey(bucket.key))
        {
            bucket.key = key;
            bucket.value = value;
            ++m_CacheUsed;
            return;
        }
        if (bucket.key == key)
        {
            bucket.value = value;
            return;
        }
        position = (position + step) & mask;
    }
}

// Entries are inserted afresh because their bucket depends on the table size. The old table is
// swapped out first, as InsertCached writes to m_Cache.
void Program::Rehash(std::size_t bucketCount)
{
    std::vector<CacheBucket> old;
    old.swap(m_Cache);
    m_Cache.assign(bucketCount, CacheBucket{EmptyCacheKey(), nullptr});
    m_CacheUsed = 0;
    for (const CacheBucket& bucket : old)
        if (!IsEmptyKey(bucket.key))
            InsertCached(bucket.key, bucket.value);
}
} // namespace Glintform
