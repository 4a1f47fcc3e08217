// Feeds arbitrary bytes to the tome reader; an accepted tome is walked
// through every accessor and the query.
#include "Platform/Umbra/OcclusionTome.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Loads the input as a tome and stops if the reader refuses it; otherwise the tome's own object
// and portal counts bound the accessor loops, and a query with one job runs over all objects
// before the tome is freed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    OcclusionLayer::TomeStatus status = OcclusionLayer::kTomeInvalid;
    OcclusionLayer::Tome* tome = OcclusionLayer::LoadTome(data, size, status);
    if (tome == nullptr)
        return 0;
    const int objects = OcclusionLayer::GetObjectCount(tome);
    float min[3], max[3];
    for (int i = 0; i < objects; ++i)
    {
        (void)OcclusionLayer::GetObjectUserID(tome, i);
        (void)OcclusionLayer::GetObjectBounds(tome, i, min, max);
    }
    for (int i = 0; i < OcclusionLayer::GetPortalCount(tome); ++i)
        (void)OcclusionLayer::GetPortalUserID(tome, i);
    // The extra slot keeps the vector non-empty for a tome without objects, so data() is still a
    // usable pointer.
    std::vector<std::int32_t> visible(static_cast<std::size_t>(objects) + 1);
    (void)OcclusionLayer::QueryVisibleObjects(tome, nullptr, 0, 0, 1, visible.data());
    (void)OcclusionLayer::GetTomeSize(tome);
    OcclusionLayer::FreeTome(tome);
    return 0;
}
