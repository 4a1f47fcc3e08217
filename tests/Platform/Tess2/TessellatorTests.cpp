// The tessellator: covered area and triangle counts for plain, holed,
// nested and self-crossing contours (never the order of the indices, which
// is the backing library's).
#include "Platform/Tess2/Tessellator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
typedef std::vector<float> Contour; // x0, y0, x1, y1, ...

// Sums the sizes of the triangles regardless of their winding, since fabs drops the sign. The sum
// equals the covered area only while no two triangles overlap, so an overlap shows up as too large
// a number.
double TriangleArea(const Tessellator& tess)
{
    double area = 0.0;
    const float* v = tess.GetVertices();
    const int* e = tess.GetElements();
    for (int t = 0; t + 2 < tess.GetElementCount(); t += 3)
    {
        // An element is a vertex index and a vertex is two floats, hence the factor 2.
        const float* a = v + 2 * e[t];
        const float* b = v + 2 * e[t + 1];
        const float* c = v + 2 * e[t + 2];
        area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) * 0.5;
    }
    return area;
}

// Compares floats exactly, so it suits only coordinates that the result must hold without
// rounding, such as (1, 1).
bool HasVertex(const Tessellator& tess, float x, float y)
{
    for (int i = 0; i < tess.GetVertexCount(); ++i)
    {
        if (tess.GetVertices()[2 * i] == x && tess.GetVertices()[2 * i + 1] == y)
            return true;
    }
    return false;
}

struct TessCase
{
    const char* name;
    std::vector<Contour> contours;
    double area;
    int triangles;
};

const Contour kSquare10 = {0, 0, 10, 0, 10, 10, 0, 10};
const Contour kInnerSameWay = {3, 3, 7, 3, 7, 7, 3, 7};
const Contour kInnerOtherWay = {3, 3, 3, 7, 7, 7, 7, 3};

TEST(Tessellator, CoversTheNonZeroAreaWithTriangles)
{
    // The counts follow from the corners: the L has 6, giving 6 - 2 = 4 triangles. A ring of 8
    // corners with one hole gives 8, and filling the inner square adds 2 for 10. The hole case
    // covers 100 - 16 = 84.
    const TessCase cases[] = {
        {"square", {kSquare10}, 100.0, 2},
        {"hole wound the other way", {kSquare10, kInnerOtherWay}, 84.0, 8},
        // The odd rule would leave the inner square out.
        {"nested square wound the same way", {kSquare10, kInnerSameWay}, 100.0, 10},
        {"concave L", {{0, 0, 4, 0, 4, 1, 1, 1, 1, 4, 0, 4}}, 7.0, 4},
        {"two points add nothing", {{0, 0, 5, 5}}, 0.0, 0},
        {"no contour", {}, 0.0, 0},
    };
    for (const TessCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Tessellator> tess = Tessellator::Create();
        ASSERT_NE(tess, nullptr);
        // The count passed is in points, not floats, so the size is halved.
        for (const Contour& contour : c.contours)
            tess->AddContour(contour.data(), static_cast<int>(contour.size() / 2));
        // Contours that enclose nothing, or no contour at all, must still succeed with zero
        // elements.
        ASSERT_TRUE(tess->TessellateNonZero());
        EXPECT_EQ(tess->GetElementCount(), 3 * c.triangles);
        EXPECT_NEAR(TriangleArea(*tess), c.area, 1e-4);
        for (int i = 0; i < tess->GetElementCount(); ++i)
        {
            ASSERT_GE(tess->GetElements()[i], 0);
            ASSERT_LT(tess->GetElements()[i], tess->GetVertexCount());
        }
    }
}

TEST(Tessellator, CrossingEdgesMeetAtANewVertex)
{
    // A bow tie: its two halves meet at (1, 1), which no contour names.
    const Contour bowTie = {0, 0, 2, 2, 2, 0, 0, 2};
    std::unique_ptr<Tessellator> tess = Tessellator::Create();
    ASSERT_NE(tess, nullptr);
    tess->AddContour(bowTie.data(), 4);
    ASSERT_TRUE(tess->TessellateNonZero());
    // Two triangles of area 1 each. The halves wind in opposite directions, +1 and -1, and the
    // non-zero rule fills both.
    EXPECT_EQ(tess->GetElementCount(), 6);
    EXPECT_NEAR(TriangleArea(*tess), 2.0, 1e-5);
    EXPECT_TRUE(HasVertex(*tess, 1.0f, 1.0f));
}

TEST(Tessellator, ContoursStayForTheNextRunAndResultsAreReplaced)
{
    std::unique_ptr<Tessellator> tess = Tessellator::Create();
    ASSERT_NE(tess, nullptr);
    tess->AddContour(kSquare10.data(), 4);
    ASSERT_TRUE(tess->TessellateNonZero());
    EXPECT_NEAR(TriangleArea(*tess), 100.0, 1e-4);

    // Only the hole is added here: 84 proves the square was kept, and 8 vertices rather than 4 + 8
    // = 12 prove the first result was replaced.
    tess->AddContour(kInnerOtherWay.data(), 4);
    ASSERT_TRUE(tess->TessellateNonZero());
    EXPECT_NEAR(TriangleArea(*tess), 84.0, 1e-4);
    EXPECT_EQ(tess->GetVertexCount(), 8);
}
} // namespace
