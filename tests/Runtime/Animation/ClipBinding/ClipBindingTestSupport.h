// Binding-set fixtures: an allocator that checks every block comes back,
// and hand-built muscle clips (animated streamed curves, then constant
// curves) with their generic bindings in curve order.
#pragma once

#include "Runtime/Animation/AnimationClip/GenericBinding.h"
#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Core/Transfer/BlobAllocator.h"
#include "tests/Runtime/Animation/Kinevra/Evaluation/EvaluationTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace clip_binding_test
{
// Counts what is still allocated, so that every test also checks the free.
class CountingAllocator final : public kinevra::memory::Allocator
{
public:
    ~CountingAllocator() { EXPECT_TRUE(m_Live.empty()) << m_Live.size() << " blocks leaked"; }
    void* Allocate(std::uint64_t size, std::uint64_t alignment) override
    {
        const std::uint64_t align = alignment < 16 ? 16 : alignment;
        void* block = std::aligned_alloc(align, (size + align - 1) / align * align);
        m_Live.insert(block);
        return block;
    }
    void Deallocate(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        EXPECT_EQ(1u, m_Live.erase(pointer));
        std::free(pointer);
    }

private:
    std::set<void*> m_Live;
};

inline GenericBinding TransformCurve(std::uint32_t path, std::uint32_t attribute)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = 4;
    return binding;
}

inline GenericBinding Float(std::uint32_t path, std::uint32_t attribute,
                            std::uint16_t classID = 114, std::uint8_t customType = 0,
                            std::uint8_t reference = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = classID;
    binding.customType = customType;
    binding.isPPtrCurve = reference;
    return binding;
}

// A muscle clip of animated streamed curves followed by constant curves,
// with its bindings in curve order.
struct TestClip
{
    TestClip(std::uint32_t animatedCurves, std::vector<float> constants,
             std::vector<GenericBinding> clipBindings,
             std::vector<std::pair<int, std::int32_t>> slotCurves = {})
        : bindings(std::move(clipBindings)), built(Describe(animatedCurves, constants, slotCurves))
    {
    }
    static MuscleClipDescription Describe(std::uint32_t animatedCurves,
                                          const std::vector<float>& constants,
                                          const std::vector<std::pair<int, std::int32_t>>& slots)
    {
        MuscleClipDescription description;
        for (std::uint32_t i = 0; i < animatedCurves; ++i)
            description.streamedCurves.push_back({Key(0.0f, 0.0f), Key(1.0f, float(i))});
        description.constants = constants;
        description.slotCurves = slots;
        return description;
    }
    ClipBindingSource Source() const
    {
        return {built.constant, bindings.data(), std::uint32_t(bindings.size())};
    }
    std::vector<GenericBinding> bindings;
    BuiltMuscleClip built;
};

} // namespace clip_binding_test
