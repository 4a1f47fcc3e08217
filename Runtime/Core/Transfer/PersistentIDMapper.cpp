/*
 * Holds the process-wide mapper in an atomic pointer and falls back to a built-in one when it is
 * null, so callers always get a usable reference.
 */
#include "Runtime/Core/Transfer/PersistentIDMapper.h"

#include <atomic>

namespace
{
// Without a persistent manager nothing stored can be resolved.
class UnresolvedIDMapper final : public PersistentIDMapper
{
public:
    std::int32_t LocalFileAndPathIDToInstanceID(std::int32_t, std::int64_t) override { return 0; }
    LocalObjectIdentifier InstanceIDToLocalFileAndPathID(std::int32_t) override { return {}; }
};

UnresolvedIDMapper s_UnresolvedMapper;
std::atomic<PersistentIDMapper*> s_Mapper{nullptr};
} // namespace

void SetPersistentIDMapper(PersistentIDMapper* mapper)
{
    s_Mapper.store(mapper);
}

PersistentIDMapper& GetPersistentIDMapper()
{
    // Loaded once, so the null test and the dereference see the same pointer.
    PersistentIDMapper* mapper = s_Mapper.load();
    return mapper != nullptr ? *mapper : s_UnresolvedMapper;
}
