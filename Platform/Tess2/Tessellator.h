// Polygon tessellation: contours of 2D points in, triangles out. What the
// engine's outline code expects of its tessellation library, backed by the
// GLU tessellator of Mesa.
//
// What works here:
//   [X] a new tessellator, contours of 2-component vertices added one by one
//   [X] tessellation with the non-zero winding rule into triangles (polygons
//       of 3 vertices; fans and strips never come out)
//   [X] self-intersecting and overlapping contours: crossing points become
//       new vertices
//   [X] reading the vertices (x, y pairs) and the elements (3 vertex indices
//       per triangle) of the result
//   [ ] other winding rules, polygon sizes or vertex sizes: not offered here,
//       nothing in the engine asks for them
//
// One tessellator is used by one thread at a time; separate tessellators may
// run on separate threads.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

#include <memory>

class Tessellator
{
public:
    // Null after a report when the backing library cannot make one.
    static std::unique_ptr<Tessellator> Create();
    ~Tessellator();

    Tessellator(const Tessellator&) = delete;
    Tessellator& operator=(const Tessellator&) = delete;

    // Copies vertexCount points from xy (x0, y0, x1, y1, ...). Contours of
    // fewer than 3 points add no area.
    void AddContour(const float* xy, int vertexCount);

    // Tessellates every contour added so far with the non-zero winding rule.
    // Returns false after a report when the backing library fails; the
    // previous result is then gone. The contours stay for another call.
    bool TessellateNonZero();

    // The result of the last successful TessellateNonZero: only vertices that
    // a triangle uses, in the order the triangles first use them.
    int GetVertexCount() const { return static_cast<int>(m_OutVertices.size() / 2); }
    const float* GetVertices() const { return m_OutVertices.data(); }
    int GetElementCount() const { return static_cast<int>(m_OutElements.size()); }
    const int* GetElements() const { return m_OutElements.data(); }

private:
    struct Backend;
    // Only Create can name the key, so only Create constructs.
    struct CreateKey
    {
        explicit CreateKey() = default;
    };

public:
    Tessellator(CreateKey, std::unique_ptr<Backend> backend);

private:

    std::unique_ptr<Backend> m_Backend;
    dynamic_array<double> m_Coordinates; // x, y, 0 per vertex, the library's form
    dynamic_array<int> m_ContourSizes;
    dynamic_array<float> m_OutVertices;
    dynamic_array<int> m_OutElements;
};
