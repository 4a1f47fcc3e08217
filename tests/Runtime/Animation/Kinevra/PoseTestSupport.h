// Shared by the animation runtime's pose tests: four-lane comparison and a
// skeleton built from a parent list, with optional axes per node.
#pragma once

#include "Runtime/Animation/Kinevra/Internal/QuaternionMath.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "tests/Support/SyntheticHumanoid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Compares lane by lane with an absolute tolerance; 0 demands equal values. For rotations this
// means that q and -q count as different although they turn the same way.
inline ::testing::AssertionResult Near4(const float4& expected, const float4& actual,
                                        float tolerance)
{
    const float d[] = {expected.x - actual.x, expected.y - actual.y, expected.z - actual.z,
                       expected.w - actual.w};
    for (float lane : d)
    {
        // Written as a negated comparison so that a NaN lane fails: NaN <= tolerance is false,
        // whereas testing for greater than would let it pass.
        if (!(std::fabs(lane) <= tolerance))
            return ::testing::AssertionFailure()
                   << "expected (" << expected.x << ", " << expected.y << ", " << expected.z << ", "
                   << expected.w << "), got (" << actual.x << ", " << actual.y << ", " << actual.z
                   << ", " << actual.w << ")";
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult NearXform(const xform& expected, const xform& actual,
                                            float tolerance)
{
    ::testing::AssertionResult t = Near4(expected.t, actual.t, tolerance);
    // Checks translation, rotation and scale in that order and stops at the first mismatch, so the
    // message names one part.
    if (!t)
        return t << " (translation)";
    ::testing::AssertionResult q = Near4(expected.q, actual.q, tolerance);
    if (!q)
        return q << " (rotation)";
    ::testing::AssertionResult s = Near4(expected.s, actual.s, tolerance);
    return s ? s : (s << " (scale)");
}

// A transform with distinct, non-uniform parts; k picks the variant.
inline xform MakeXform(float k)
{
    // For k = 1 the translation is (0.5, 0, 1.25) and the scale (1.1, 0.8, 1.15). The z scale
    // reaches 0 at k = 24, so smaller values are needed for a transform that can be inverted.
    xform x;
    x.t = float4(0.5f * k, 1.0f - k, 0.25f + k, 0.0f);
    x.q = AxisAngle(1.0f + k, -0.5f, 0.3f * k, 0.4f + 0.3f * k);
    x.s = float4(1.0f + 0.1f * k, 0.8f, 1.2f - 0.05f * k, 1.0f);
    return x;
}

// Nodes with the given parents; IDs 100 + index unless given; no axes until
// SetAxes. Neither copied nor moved: the constant points into it.
class TestSkeleton
{
public:
    // Parents are node indices, with -1 for a root. Given IDs replace the defaults from the front,
    // so there may be fewer of them than nodes but not more.
    explicit TestSkeleton(std::initializer_list<std::int32_t> parents,
                          std::initializer_list<std::uint32_t> ids = {})
    {
        for (std::int32_t parent : parents)
        {
            SkeletonNode node;
            node.m_ParentId = parent;
            m_Nodes.push_back(node);
            m_IDs.push_back(100 + static_cast<std::uint32_t>(m_IDs.size()));
        }
        std::size_t i = 0;
        for (std::uint32_t id : ids)
            m_IDs[i++] = id;
        m_Axes.reserve(16);
        Bind();
    }
    TestSkeleton(const TestSkeleton&) = delete;
    TestSkeleton& operator=(const TestSkeleton&) = delete;

    // The node stores the index its axes are about to get, so this is read before the push. The
    // push may move the vector's storage, which is why the constant is bound again afterwards.
    void SetAxes(std::int32_t node, const SkeletonAxes& axes)
    {
        m_Nodes[node].m_AxesId = static_cast<std::int32_t>(m_Axes.size());
        m_Axes.push_back(axes);
        Bind();
    }

    const SkeletonConstant& Get() const { return m_Constant; }

private:
    void Bind()
    {
        // Has to run after every change to the vectors, because the constant holds raw pointers
        // into them. Empty vectors are passed as null, so a count of 0 goes with a null array.
        m_Constant.m_NodeCount = m_Constant.m_IDCount = static_cast<std::uint32_t>(m_Nodes.size());
        m_Constant.m_Node.Set(m_Nodes.empty() ? nullptr : m_Nodes.data());
        m_Constant.m_ID.Set(m_IDs.empty() ? nullptr : m_IDs.data());
        m_Constant.m_AxesCount = static_cast<std::uint32_t>(m_Axes.size());
        m_Constant.m_AxesArray.Set(m_Axes.empty() ? nullptr : m_Axes.data());
    }

    std::vector<SkeletonNode> m_Nodes;
    std::vector<std::uint32_t> m_IDs;
    std::vector<SkeletonAxes> m_Axes;
    SkeletonConstant m_Constant;
};
