// Shared by the cloth tests and the physics module's cloth test: cloths on
// GameObjects with skinned renderers of grid meshes (the renderer lookup
// answered by the tests), the skinned vertices a skinning pass hands over,
// and sphere colliders.
#pragma once

#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Skinning/SkinningHooks.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"

#include <map>
#include <memory>
#include <vector>

// One skinned vertex as the skinning pass hands it over.
struct SkinVertex
{
    Vector3f position;
    Vector3f normal;
};

// The renderer component is not an engine class here: the tests answer
// the renderer lookup themselves.
inline std::map<const Orvix::GameObject*, SkinnedMeshRenderer*> s_Renderers;

inline SkinnedMeshRenderer* LookUpRenderer(Orvix::GameObject& gameObject)
{
    const auto it = s_Renderers.find(&gameObject);
    return it != s_Renderers.end() ? it->second : nullptr;
}

class ClothTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        SetSkinnedRendererLookup(&LookUpRenderer);
    }
    void TearDown() override
    {
        m_Cloths.clear();
        m_Renderers.clear();
        s_Renderers.clear();
        SetSkinnedRendererLookup(nullptr);
        PhysicsTest::TearDown();
    }

    // n x n vertices spaced s apart in the XZ plane at height 0, two
    // triangles per cell facing up.
    static std::vector<Vector3f> GridPositions(int n, float s)
    {
        std::vector<Vector3f> positions;
        for (int row = 0; row < n; ++row)
            for (int column = 0; column < n; ++column)
                positions.emplace_back(column * s, 0.0f, row * s);
        return positions;
    }
    static Mesh& MakeGridMesh(int n, float s)
    {
        Mesh& mesh = *static_cast<Mesh*>(
            Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        mesh.Reset();
        SetGrid(mesh, n, s);
        return mesh;
    }
    static void SetGrid(Mesh& mesh, int n, float s)
    {
        const std::vector<Vector3f> positions = GridPositions(n, s);
        std::vector<std::int32_t> indices;
        for (int row = 0; row + 1 < n; ++row)
            for (int column = 0; column + 1 < n; ++column)
            {
                const int a = row * n + column;
                for (int k : {a, a + n, a + 1, a + 1, a + n, a + n + 1})
                    indices.push_back(k);
            }
        mesh.Clear(false);
        mesh.SetVertices(positions.data(), static_cast<std::uint32_t>(positions.size()));
        mesh.SetSubMeshCount(1, false);
        mesh.SetIndices(indices.data(), static_cast<std::uint32_t>(indices.size()), 0, kPrimitiveTriangles, 0);
        mesh.RecalculateBounds();
    }

    // A GameObject with a skinned renderer of the mesh and a cloth.
    Cloth& MakeCloth(Mesh* mesh)
    {
        Orvix::GameObject& gameObject = MakeGameObject("Cloth", {});
        m_Renderers.push_back(std::make_unique<SkinnedMeshRenderer>(gameObject.GetInstanceID(), &gameObject,
                                                                   gameObject.GetTransform()));
        m_Renderers.back()->SetMesh(mesh);
        s_Renderers[&gameObject] = m_Renderers.back().get();
        m_Cloths.push_back(std::make_unique<Cloth>(gameObject.GetInstanceID(), &gameObject));
        return *m_Cloths.back();
    }
    SkinnedMeshRenderer& RendererOf(const Cloth& cloth)
    {
        for (std::size_t i = 0; i < m_Cloths.size(); ++i)
        {
            if (m_Cloths[i].get() == &cloth)
                return *m_Renderers[i];
        }
        return *m_Renderers.back();
    }
    static std::vector<SkinVertex> Skin(const std::vector<Vector3f>& positions)
    {
        std::vector<SkinVertex> skin;
        for (const Vector3f& p : positions)
            skin.push_back({p, Vector3f(0.0f, 1.0f, 0.0f)});
        return skin;
    }
    static SphereCollider& MakeSphere(const char* name, const Vector3f& position, float radius)
    {
        Orvix::GameObject& ball = MakeGameObject(name, {"SphereCollider"});
        ball.GetTransform()->SetPosition(position);
        SphereCollider& sphere = Get<SphereCollider>(ball);
        sphere.SetRadius(radius);
        return sphere;
    }

    std::vector<std::unique_ptr<SkinnedMeshRenderer>> m_Renderers;
    std::vector<std::unique_ptr<Cloth>> m_Cloths;
};
