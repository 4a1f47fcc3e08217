/*
 * Exposes the mesh accessors of the component to script code: each member forwards its object to a
 * binding named by the full managed signature, and the registration at the end publishes the same
 * four members, so a changed signature has to be changed in the binding text, the member and the
 * header together.
 */
#include "Scripts/OrvixEngine/MeshFilter.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Mesh;
using OrvixEngine::MeshFilter;

namespace
{
ScriptBinding<Mesh*(MeshFilter*)> s_FilterGetMesh("OrvixEngine.MeshFilter::get_mesh()");
ScriptBinding<void(MeshFilter*, Mesh*)> s_FilterSetMesh("OrvixEngine.MeshFilter::set_mesh(OrvixEngine.Mesh)");
ScriptBinding<Mesh*(MeshFilter*)> s_FilterGetSharedMesh("OrvixEngine.MeshFilter::get_sharedMesh()");
ScriptBinding<void(MeshFilter*, Mesh*)> s_FilterSetSharedMesh("OrvixEngine.MeshFilter::set_sharedMesh(OrvixEngine.Mesh)");
} // namespace

Mesh* MeshFilter::get_mesh()
{
    return s_FilterGetMesh(this);
}

void MeshFilter::set_mesh(Mesh* value)
{
    s_FilterSetMesh(this, value);
}

Mesh* MeshFilter::get_sharedMesh()
{
    return s_FilterGetSharedMesh(this);
}

void MeshFilter::set_sharedMesh(Mesh* value)
{
    s_FilterSetSharedMesh(this, value);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::MeshFilter, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Component>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Takes the address of each name, so it works only while these members have a single overload
    // each.
    ORVIX_BINDING_METHODS(get_mesh, set_mesh, get_sharedMesh, set_sharedMesh);
}
} // namespace
