// OrvixEngine.UI.IMeshModifier and IMaterialModifier: components on a
// graphic's object that change its geometry or its material, asked in
// component order at each rebuild, enabled or not. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace OrvixEngine
{
struct Mesh;
struct Material;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
struct VertexHelper;

struct IMeshModifier : System::Object
{
    // The two forms share the script name, so each has a slot of its own.
    using ModifyMeshObsolete_Signature = void(OrvixEngine::Mesh*);
    using ModifyMesh_Signature = void(VertexHelper*);
    static constinit inline std::int32_t s_SlotModifyMeshObsolete = -1;
    static constinit inline std::int32_t s_SlotModifyMesh = -1;
    void ModifyMesh(OrvixEngine::Mesh* mesh)
    {
        ScriptDispatch<ModifyMeshObsolete_Signature>::Interface(
            this, ScriptClassOf<IMeshModifier>(), s_SlotModifyMeshObsolete, mesh);
    }
    void ModifyMesh(VertexHelper* helper)
    {
        ScriptDispatch<ModifyMesh_Signature>::Interface(this, ScriptClassOf<IMeshModifier>(),
                                                        s_SlotModifyMesh, helper);
    }
};

struct IMaterialModifier : System::Object
{
    ORVIX_INTERFACE_METHOD(ModifyMaterial, OrvixEngine::Material*(OrvixEngine::Material*))
};
} // namespace OrvixEngine::UI
