// The tessellator over Mesa's GLU tessellator. GLU hands triangles back one
// vertex at a time through callbacks; they are collected here into the
// vertex and element arrays callers read.
#include "Platform/Tess2/Tessellator.h"

#include "Runtime/Base/Diagnostics/Check.h"

#include <GL/glu.h>

#include <cstdint>

struct Tessellator::Backend
{
    GLUtesselator* tess = nullptr;
    ~Backend()
    {
        if (tess != nullptr)
            gluDeleteTess(tess);
    }
};

namespace
{
// The state of one TessellateNonZero while GLU calls back. Vertices are
// named by index + 1 in GLU's vertex data, so none is the null pointer GLU
// treats as "no data".
struct TessellationRun
{
    int inputCount = 0;
    // Points GLU made where edges cross or vertices coincide, after the inputs.
    dynamic_array<double> combined;
    // Per vertex (inputs, then combined) its output index, or -1.
    dynamic_array<int> outputIndex;
    const dynamic_array<double>* inputs = nullptr;
    dynamic_array<float>* outVertices = nullptr;
    dynamic_array<int>* outElements = nullptr;
    GLenum error = 0;
};

void* TessVertexData(int index)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(index) + 1);
}

int TessVertexIndex(void* data)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(data) - 1);
}

void GLAPIENTRY OnTessBegin(GLenum, void*)
{
    // With an edge-flag callback installed GLU only makes GL_TRIANGLES.
}

void GLAPIENTRY OnTessEdgeFlag(GLboolean, void*)
{
}

void GLAPIENTRY OnTessVertex(void* vertexData, void* runData)
{
    TessellationRun& run = *static_cast<TessellationRun*>(runData);
    const int index = TessVertexIndex(vertexData);
    if (run.outputIndex.size() <= static_cast<std::size_t>(index))
        run.outputIndex.resize(static_cast<std::size_t>(index) + 1, -1);
    int& out = run.outputIndex[static_cast<std::size_t>(index)];
    if (out < 0)
    {
        const double* xyz = index < run.inputCount
                                ? run.inputs->data() + 3 * index
                                : run.combined.data() + 3 * (index - run.inputCount);
        out = static_cast<int>(run.outVertices->size() / 2);
        run.outVertices->push_back(static_cast<float>(xyz[0]));
        run.outVertices->push_back(static_cast<float>(xyz[1]));
    }
    run.outElements->push_back(out);
}

void GLAPIENTRY OnTessEnd(void*)
{
}

void GLAPIENTRY OnTessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** outData, void* runData)
{
    TessellationRun& run = *static_cast<TessellationRun*>(runData);
    const int index = run.inputCount + static_cast<int>(run.combined.size() / 3);
    run.combined.push_back(coords[0]);
    run.combined.push_back(coords[1]);
    run.combined.push_back(0.0);
    *outData = TessVertexData(index);
}

void GLAPIENTRY OnTessError(GLenum error, void* runData)
{
    TessellationRun& run = *static_cast<TessellationRun*>(runData);
    if (run.error == 0)
        run.error = error;
}

template <class F> _GLUfuncptr TessCallback(F* function)
{
    return reinterpret_cast<_GLUfuncptr>(function);
}
} // namespace

std::unique_ptr<Tessellator> Tessellator::Create()
{
    auto backend = std::make_unique<Backend>();
    backend->tess = gluNewTess();
    ORVIX_CHECK(backend->tess != nullptr, nullptr, "Tessellator: GLU could not make a tessellator");
    return std::make_unique<Tessellator>(CreateKey(), std::move(backend));
}

Tessellator::Tessellator(CreateKey, std::unique_ptr<Backend> backend) : m_Backend(std::move(backend))
{
}

Tessellator::~Tessellator() = default;

void Tessellator::AddContour(const float* xy, int vertexCount)
{
    ORVIX_PRECONDITION(vertexCount <= 0 || xy != nullptr, ,
                       "Tessellator::AddContour: %d vertices without data", vertexCount);
    if (vertexCount <= 0)
        return;
    // No exact reserve per contour: that would copy the whole array for every
    // contour of a many-island outline; push_back's doubling keeps it linear.
    for (int i = 0; i < vertexCount; ++i)
    {
        m_Coordinates.push_back(xy[2 * i]);
        m_Coordinates.push_back(xy[2 * i + 1]);
        m_Coordinates.push_back(0.0);
    }
    m_ContourSizes.push_back(vertexCount);
}

bool Tessellator::TessellateNonZero()
{
    m_OutVertices.clear();
    m_OutElements.clear();

    TessellationRun run;
    run.inputCount = static_cast<int>(m_Coordinates.size() / 3);
    run.inputs = &m_Coordinates;
    run.outVertices = &m_OutVertices;
    run.outElements = &m_OutElements;
    run.outputIndex.resize(static_cast<std::size_t>(run.inputCount), -1);

    GLUtesselator* tess = m_Backend->tess;
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
    // Contours lie in the z = 0 plane: a fixed normal keeps GLU from
    // guessing one (and from flipping the triangles' orientation with it).
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, TessCallback(&OnTessBegin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, TessCallback(&OnTessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, TessCallback(&OnTessVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, TessCallback(&OnTessEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, TessCallback(&OnTessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, TessCallback(&OnTessError));

    // GLU keeps the coordinate pointers until the polygon ends; the inputs
    // do not move before then.
    gluTessBeginPolygon(tess, &run);
    int first = 0;
    for (int size : m_ContourSizes)
    {
        gluTessBeginContour(tess);
        for (int i = first; i < first + size; ++i)
            gluTessVertex(tess, m_Coordinates.data() + 3 * i, TessVertexData(i));
        gluTessEndContour(tess);
        first += size;
    }
    gluTessEndPolygon(tess);

    if (run.error != 0)
    {
        m_OutVertices.clear();
        m_OutElements.clear();
    }
    ORVIX_CHECK(run.error == 0, false, "Tessellator: GLU failed: %s",
                reinterpret_cast<const char*>(gluErrorString(run.error)));
    return true;
}
