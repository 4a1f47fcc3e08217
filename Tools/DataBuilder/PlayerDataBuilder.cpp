/*
 * Turns a JSON description into the data files a player loads, or into an asset bundle when it has
 * a "bundle" section. BuildPlayerData makes managers, clips and controllers, then WriteSceneFiles
 * builds a scene's objects through the engine's own classes and writes them. While BuildGameObject
 * walks the hierarchy, component setters gather assets, scripts and unresolved references in a
 * BuildContext. References between described objects are filled in once the whole list exists.
 * WriteObjects numbers objects by their place in the list, so list order is also load order.
 * Errors travel up as text, gaining a prefix at several levels.
 */
#include "Tools/DataBuilder/PlayerDataBuilder.h"

#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/GUI/GUITexture.h"
#include "Runtime/Camera/LineRenderer/LineRenderer.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeStartup.h"
#include "Runtime/Mono/TextAsset/TextAsset.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Physics/CharacterController/CharacterController.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Joints/SpringJoint.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleArchivePaths.h"
#include "Runtime/Services/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/Resources/ResourceManager.h"
#include "Runtime/Services/SceneManager/PreloadData.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Textures/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D/LoadImage.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Tools/AnimationBuilder/ControllerDescriptionJson.h"
#include "Tools/AnimationBuilder/MuscleClipBuilder.h"
#include "Tools/DataBuilder/BitmapFontBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "Tools/WebStreamWriter/WebStreamWriter.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using Json = nlohmann::json;

// Objects made for one build; destroyed when the build ends, whatever the
// outcome.
class BuiltObjects
{
public:
    // Goes backwards so that later objects, which tend to refer to earlier ones, are destroyed
    // first. The lookup by ID skips a root that something else has destroyed in the meantime.
    ~BuiltObjects()
    {
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
        {
            if (Object* object = FindObjectInInstanceIDMap(*it))
                DestroyObjectChecked(object);
        }
    }
    // Meant for top-level objects: a child game object or a component goes with its root and is
    // not added itself. Call it right after an object is made, so that a later failure in the same
    // function does not leak it.
    void AddRoot(Object& object) { m_Roots.push_back(object.GetInstanceID()); }

private:
    // IDs rather than pointers, because a stored pointer could not tell whether its object still
    // exists when the build ends.
    std::vector<InstanceID> m_Roots;
};

// What one build makes besides game objects: the assets components refer
// to (stored with the scene) and the references into the built-in resource
// file (by path ID there).
struct BuildContext
{
    // Not owned. The contexts of one build share a single BuiltObjects, which is declared before
    // them in BuildPlayerData and BuildBundle and so outlives them.
    BuiltObjects* built = nullptr;
    std::vector<Object*> assets;
    // Script assets, stored before the scene's objects: a script component
    // is read after its script.
    std::vector<Object*> scripts;
    // The built MonoManager, and whether script classes can be looked up.
    MonoManager* monoManager = nullptr;
    // Set by PrepareScripting after the MonoManager has been registered and has looked up its
    // assemblies. Later scenes copy the value, so work done for the first scene is not repeated
    // for them.
    bool scriptingReady = false;
    std::vector<std::pair<InstanceID, std::int64_t>> builtinReferences;
    // Where the data files go; audio clips' resource files are copied here.
    std::string outputFolder;
    // Shaders stored as text, stored before the scene's objects as scripts
    // are: a material is read after its shader.
    std::vector<Object*> shaders;
    // Where files the description names are read from.
    std::string descriptionFolder;
    // The described clips by name, and their places in the shared assets
    // file, which the scene's references to them point into.
    std::vector<std::pair<std::string, AnimationClip*>> clips;
    // The described controllers, stored after the clips.
    std::vector<AnimatorController*> controllers;
    // Filled by WriteSceneFiles after the order of the shared assets file is final, since a path
    // ID is the object's place in that file plus one. Adding or reordering shared objects after
    // that point would make these IDs point at the wrong ones.
    std::vector<std::pair<InstanceID, std::int64_t>> sharedAssetReferences;
    // Textures made from PNG files by path, stored in the shared assets
    // file after the clips.
    std::vector<std::pair<std::string, Texture2D*>> textures;
    // Shaders built from readable sources for script fields, by source path.
    std::vector<std::pair<std::string, Shader*>> sourceShaders;
    // Only a player's data has a shared assets file to hold them.
    bool storesTextures = false;
    // The scene's bitmap fonts by name, and their objects (texture,
    // material, font each), stored in the shared assets file after the
    // textures.
    std::vector<std::pair<std::string, TextRenderingPrivate::Font*>> bitmapFonts;
    std::vector<Object*> bitmapFontAssets;
    // The shared assets file of the scene being built (its build index in
    // the name): the scene's references to its clips, textures and prefabs
    // point there.
    std::string sharedAssetsFile = "sharedassets0.assets";
    // Assets that script fields name, stored before the game objects: a
    // script field reads its reference as the component loads.
    std::vector<Object*> fieldAssets;
    // Audio clips by their resource file, so that a clip described again
    // (a pool and its player naming one sound) is one asset; and materials
    // described with a "name", one asset per name. Each is reused only
    // within the list it was stored with, and forgotten with the prefabs'
    // file once that is done.
    struct ReusedAsset
    {
        // The resource file name for an audio clip, or the "name" of a material. The whole
        // description is kept next to it, so that a second use of the key with different contents
        // can be refused.
        std::string key;
        Json description;
        Object* asset = nullptr;
        // Compared by address: it tells which list, and so which file, holds the asset. The lists
        // are emptied and used again after the prefabs, which is why the entries have to be
        // dropped at the same moment.
        const std::vector<Object*>* storedWith = nullptr;
    };
    // Filled by BuildAudioClip and BuildDescribedMaterial, searched through FindReusedAsset, and
    // cleared in WriteSceneFiles between the prefabs and the scene.
    std::vector<ReusedAsset> describedClips;
    std::vector<ReusedAsset> namedMaterials;

    // Script fields naming described objects ({"ref"}, {"prefab"}), set once
    // every object they may name is built.
    struct PendingReference
    {
        // The field or array element that takes the object (managed memory,
        // kept alive by its script component).
        char* address = nullptr;
        // The declared class of the field, or of the array's elements when the address is an array
        // slot. StoreWrapperIfItFits checks the found object against it before anything is written
        // to the address.
        ScriptingClassPtr klass = nullptr;
        // "game object \"A\": script component \"B\": " and the field's name.
        std::string owner;
        std::string field;
        // Picks the list that is searched: context.prefabRoots when true, otherwise the top-level
        // objects of the list being built.
        bool prefab = false;
        std::string path;
        // The class of the component meant; empty for the object itself (or
        // its first component the field can hold).
        std::string component;
        // The script component that holds the field. When the reference is resolved it becomes the
        // owner side of a referenceEdges entry, which StoreScriptComponentsLast uses for ordering.
        InstanceID behaviour = kInstanceIDNone;
    };
    std::vector<PendingReference> pendingReferences;
    // Which script component names which object: a file stores the named
    // one first.
    std::vector<std::pair<InstanceID, InstanceID>> referenceEdges;
    // The top-level game objects of the description list being built.
    std::vector<Orvix::GameObject*> roots;
    // The described prefabs' top-level objects, stored in the shared assets.
    std::vector<Orvix::GameObject*> prefabRoots;
    // The script component being filled: what its errors and references
    // name.
    std::string owner;
    // Set together with owner by AddScriptComponent before it applies fields, and copied into each
    // PendingReference, because by the time references are resolved another component has usually
    // taken its place.
    InstanceID behaviour = kInstanceIDNone;
};

// Checks the complete array before it writes, so values is untouched on failure. count must not
// exceed 4: it also indexes the table of number words used in the message.
bool ReadNumbers(const Json& array, const char* key, float* values, std::size_t count,
                 std::string& error)
{
    if (!array.is_array() || array.size() != count ||
        !std::all_of(array.begin(), array.end(), [](const Json& v) { return v.is_number(); }))
    {
        static const char* const kCounts[] = {"zero", "one", "two", "three", "four"};
        error = std::string("\"") + key + "\" must be an array of " + kCounts[count] +
                " numbers";
        return false;
    }
    for (std::size_t i = 0; i < count; ++i)
        values[i] = array[i].get<float>();
    return true;
}

// A missing key counts as success and leaves value as the caller set it, which is how defaults
// such as a scale of one survive. A key with the wrong shape is an error.
bool ReadVector(const Json& object, const char* key, Vector3f& value, std::string& error)
{
    if (!object.contains(key))
        return true;
    float xyz[3];
    if (!ReadNumbers(object[key], key, xyz, 3, error))
        return false;
    value = Vector3f(xyz[0], xyz[1], xyz[2]);
    return true;
}

// The settings a description may give a component, by class. Each setter
// reads its field; fields a class does not list are refused by name.
struct ComponentField
{
    // Matched exactly against the description's keys. The setter beside it casts the component to
    // its concrete class without checking, so a table may be listed in kComponentClasses only
    // under the class its setters cast to.
    const char* key;
    bool (*apply)(Orvix::Component& component, const Json& value, BuildContext& context, std::string& error);
};

// Takes whole numbers as well as fractions and leaves number unchanged on failure, so callers can
// pass a variable that already holds a default.
bool ApplyNumber(const Json& value, float& number, const char* key, std::string& error)
{
    if (!value.is_number())
    {
        error = std::string("\"") + key + "\" must be a number";
        return false;
    }
    number = value.get<float>();
    return true;
}

// The setters here follow one pattern that the other tables repeat: check the JSON type and range,
// fill error with the field's name and return false, or cast the component and set the value.
// AddDescribedComponent puts the class name in front of the message.
const ComponentField kCameraFields[] = {
    {"backgroundColor",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         float rgba[4];
         if (!ReadNumbers(value, "backgroundColor", rgba, 4, error))
             return false;
         static_cast<Camera&>(c).SetBackgroundColor(ColorRGBAf(rgba[0], rgba[1], rgba[2], rgba[3]));
         return true;
     }},
    {"clearFlags",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         // The type test comes first, so get<int> runs only on a whole number. 1.5, "1" and 0 are
         // refused; 1 to 4 pass.
         if (!value.is_number_integer() || value.get<int>() < 1 || value.get<int>() > 4)
         {
             error = "\"clearFlags\" must be an integer from 1 to 4";
             return false;
         }
         static_cast<Camera&>(c).SetClearFlags(value.get<std::uint32_t>());
         return true;
     }},
    {"fieldOfView",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         float number = 0.0f;
         if (!ApplyNumber(value, number, "fieldOfView", error))
             return false;
         static_cast<Camera&>(c).SetFov(number);
         return true;
     }},
    {"near",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         float number = 0.0f;
         if (!ApplyNumber(value, number, "near", error))
             return false;
         static_cast<Camera&>(c).SetNear(number);
         return true;
     }},
    {"far",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         float number = 0.0f;
         if (!ApplyNumber(value, number, "far", error))
             return false;
         static_cast<Camera&>(c).SetFar(number);
         return true;
     }},
    {"hdr",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         if (!value.is_boolean())
         {
             error = "\"hdr\" must be true or false";
             return false;
         }
         static_cast<Camera&>(c).SetHDR(value.get<bool>());
         return true;
     }},
    // Cameras draw in depth order; a later camera that only carries an
    // overlay draws nothing of the scene with a mask of 0.
    {"depth",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         float number = 0.0f;
         if (!ApplyNumber(value, number, "depth", error))
             return false;
         static_cast<Camera&>(c).SetDepth(number);
         return true;
     }},
    {"cullingMask",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         // The parser stores a literal such as -1 as a signed number, so it fails the unsigned
         // test; a mask with all 32 bits has to be written as 4294967295.
         if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFFFFFFFFu)
         {
             error = "\"cullingMask\" must be an integer from 0 to 4294967295";
             return false;
         }
         static_cast<Camera&>(c).SetCullingMask(value.get<std::uint32_t>());
         return true;
     }},
};

// A box of `size` (a unit cube by default) centred on the origin with one
// normal per face (24 vertices).
Mesh* MakeCubeMesh(BuildContext& context, const Vector3f& size = Vector3f(1, 1, 1))
{
    // Builds the mesh face by face instead of sharing the eight corners, because a shared corner
    // could carry one normal only. Null means the object could not be made, and then nothing has
    // been added to the context.
    Mesh* mesh = static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    context.built->AddRoot(*mesh);
    mesh->Reset();
    mesh->SetName("Cube");
    const Vector3f normals[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                 Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    std::vector<Vector3f> positions;
    std::vector<Vector3f> vertexNormals;
    std::vector<std::int32_t> triangles;
    for (const Vector3f& n : normals)
    {
        // Two axes across the face; the triangles wind clockwise seen from
        // outside, the engine's front faces.
        const Vector3f u = n.x != 0.0f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
        // For the normal (1, 0, 0), u is (0, 1, 0) and v is their cross product (0, 0, 1), so the
        // first corner is (0.5, -0.5, -0.5). u must not be parallel to the normal, hence the other
        // axis for faces that do not point along x.
        const Vector3f v = Cross(n, u);
        // Index of the face's first vertex. The third face starts at 8, so its two triangles are
        // 8, 9, 10 and 8, 10, 11; six faces make 24 vertices and 36 indices.
        const std::int32_t first = static_cast<std::int32_t>(positions.size());
        const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        for (const auto& corner : corners)
        {
            // Scaling happens per position after the corner is computed. With a size of (2, 1, 1)
            // the corner above moves to x = 1. The normals stay as they are, because stretching a
            // box along its axes does not tilt its faces.
            positions.push_back(Scale(n * 0.5f + u * corner[0] + v * corner[1], size));
            vertexNormals.push_back(n);
        }
        for (std::int32_t index : {0, 1, 2, 0, 2, 3})
            triangles.push_back(first + index);
    }
    mesh->SetVertices(positions.data(), static_cast<std::uint32_t>(positions.size()));
    mesh->SetNormals(vertexNormals.data(), static_cast<std::uint32_t>(vertexNormals.size()));
    mesh->SetTriangles(triangles.data(), static_cast<std::uint32_t>(triangles.size()), 0, kPrimitiveTriangles);
    // Computed after the vertices are set, since the bounds are derived from them.
    mesh->RecalculateBounds();
    context.assets.push_back(mesh);
    return mesh;
}

const ComponentField kMeshFilterFields[] = {
    {"mesh",
     [](Orvix::Component& c, const Json& value, BuildContext& context, std::string& error) {
         // "cube", or {"box": [x, y, z]}: a box of that size, so a model's
         // body has its own proportions whatever scale its object is given.
         float size[3] = {1.0f, 1.0f, 1.0f};
         // The object must hold "box" and nothing else, so a misspelt extra key does not pass
         // unnoticed. What does not match here still has to equal the text "cube" to be accepted.
         const bool box = value.is_object() && value.size() == 1 && value.contains("box") &&
                          value["box"].is_array() && value["box"].size() == 3;
         if (box)
         {
             for (int axis = 0; axis < 3; ++axis)
             {
                 const Json& extent = value["box"][axis];
                 if (!extent.is_number() || !(extent.get<float>() > 0.0f))
                 {
                     error = "\"mesh\" \"box\" sizes must be numbers above 0";
                     return false;
                 }
                 size[axis] = extent.get<float>();
             }
         }
         else if (value != Json("cube"))
         {
             error = "\"mesh\" must be \"cube\" or {\"box\": [x, y, z]}";
             return false;
         }
         // Each described mesh filter gets a mesh asset of its own, even for two equal boxes;
         // meshes are not looked up for reuse as named materials are.
         Mesh* mesh = MakeCubeMesh(context, Vector3f(size[0], size[1], size[2]));
         if (mesh == nullptr)
         {
             error = "the cube mesh could not be made";
             return false;
         }
         static_cast<MeshFilter&>(c).SetSharedMesh(mesh->GetInstanceID());
         return true;
     }},
};

// The shaders a described material may use, from the built-in resources.
struct BuiltinShaderRow
{
    // Both the text a description gives in "shader" and the name under which
    // GetBuiltinResourcePathID looks up the shader, so a new row must name an existing resource.
    const char* resource;
};
const BuiltinShaderRow kMaterialShaders[] = {
    {kForwardDiffuseShaderResource},
};

// {"shader": built-in resource name, "color": [r, g, b, a]}: a material
// whose shader is the built-in resource, referenced in the resource file,
// stored with the built assets; {"shaderSource": a readable shader source}
// instead: its shader built as a script field's {"shader"} is. Optional
// "textures": {property: {"png": ..., as a texture field takes, and an
// optional "scale": [x, y], the material's tiling}} and "properties":
// {property: a number (a float) or [x, y, z, w] (a vector or colour)}; a
// source shader's material takes only the properties its text declares.
// Null with the error set.
// `found` = the asset described before under the key in the same list, or
// null; false (with the error) when the key was described differently.
bool FindReusedAsset(const std::vector<BuildContext::ReusedAsset>& known, const std::string& key,
                     const Json& value, const std::vector<Object*>& storedWith, const char* what,
                     Object*& found, std::string& error)
{
    // Three outcomes: true with found set means reuse it, true with found null means build it,
    // false means a conflict. Callers have to test the return value before they look at found.
    found = nullptr;
    for (const BuildContext::ReusedAsset& entry : known)
    {
        if (entry.key != key)
            continue;
        // Tested before the list is compared, so two descriptions that differ are refused even
        // when one belongs to the prefabs and the other to the scene, as long as both are still
        // remembered.
        if (entry.description != value)
        {
            error = std::string("two ") + what + " \"" + key + "\" are described differently";
            return false;
        }
        if (entry.storedWith == &storedWith)
            found = entry.asset;
    }
    return true;
}

Shader* BuildSourceShader(const Json& value, BuildContext& context, std::string& error);
TextAsset* BuildDescribedTextAsset(const Json& value, BuildContext& context, std::string& error);
Texture2D* BuildDescribedTexture(const Json& value, BuildContext& context, std::string& error);

// The property names of a Glintform text's Properties block: each entry
// at the block's first level opens with its name, then "(".
std::vector<std::string> DeclaredShaderProperties(const std::string& text)
{
    std::vector<std::string> names;
    // Takes the first occurrence of the word and the first brace after it. A text without such a
    // block gives an empty list, and a source shader's material then takes no "properties" at all.
    const std::size_t keyword = text.find("Properties");
    const std::size_t open = keyword == std::string::npos ? keyword : text.find('{', keyword);
    if (open == std::string::npos)
        return names;
    int depth = 1;
    // Inside an entry's "(...)" (its label and type, "Range(0, 1)" among
    // them) nothing is a name.
    int parens = 0;
    // In the entry _Color ("Tint", Color) = (1, 1, 1, 1) only _Color is collected: the label is
    // skipped as a string, and Color and the default values lie inside parentheses. The scan stops
    // when the block's own closing brace brings depth to 0.
    for (std::size_t at = open + 1; at < text.size() && depth > 0; ++at)
    {
        const char c = text[at];
        if (c == '{' || c == '}')
        {
            depth += c == '{' ? 1 : -1;
            continue;
        }
        if (c == '(' || c == ')')
        {
            parens += c == '(' ? 1 : -1;
            continue;
        }
        // Labels may contain braces or parentheses that would upset the counts, so a string is
        // jumped over whole. A string without an end moves the position to the end of the text and
        // so ends the scan.
        if (c == '"')
        {
            const std::size_t close = text.find('"', at + 1);
            at = close == std::string::npos ? text.size() : close;
            continue;
        }
        // The look at the previous character keeps a name from starting in the middle of a word.
        // In 2D the letter D follows a digit and is passed over.
        if (depth != 1 || parens != 0 || !(std::isalpha(static_cast<unsigned char>(c)) || c == '_') ||
            (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')))
            continue;
        std::size_t end = at;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        // Blanks and tabs between the name and its parenthesis are allowed, a line break is not. A
        // word followed by anything else, such as an attribute in square brackets, is not
        // collected.
        std::size_t next = end;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
            ++next;
        if (next < text.size() && text[next] == '(')
            names.push_back(text.substr(at, end - at));
        // Goes to the last character of the word, because the loop itself adds one before the next
        // look.
        at = end - 1;
    }
    return names;
}

// "properties" of a described material onto its saved values (see
// BuildDescribedMaterial); `declared` null when the shader's text is not
// known here (a built-in shader).
bool ApplyMaterialProperties(const Json& properties, const std::vector<std::string>* declared,
                             const std::string& shaderName, Orvix::Material& material, std::string& error)
{
    if (!properties.is_object())
    {
        error = "a material's \"properties\" must map property names to a number or [x, y, z, w]";
        return false;
    }
    for (auto it = properties.begin(); it != properties.end(); ++it)
    {
        const std::string& name = it.key();
        // The check needs the shader's own text. For a built-in shader declared is null and the
        // names are stored as given, without a check.
        if (declared != nullptr && std::find(declared->begin(), declared->end(), name) == declared->end())
        {
            error = "material property \"" + name + "\" is not a property of shader " + shaderName;
            return false;
        }
        Orvix::SavedProperties& saved = material.GetSavedProperties();
        // The shape of the value picks the table: a single number goes to the floats, four numbers
        // to the colours, which hold vectors as well. The shader's declared type is not compared
        // here.
        if (it.value().is_number())
        {
            saved.m_Floats[GetPropertyNameID(name.c_str())] = it.value().get<float>();
            continue;
        }
        float xyzw[4];
        // The general message of ReadNumbers is replaced, because for a property a single number
        // would have been just as good.
        if (!ReadNumbers(it.value(), name.c_str(), xyzw, 4, error))
        {
            error = "material property \"" + name + "\" must be a number or an array of four numbers";
            return false;
        }
        saved.m_Colors[GetPropertyNameID(name.c_str())] = ColorRGBAf(xyzw[0], xyzw[1], xyzw[2], xyzw[3]);
    }
    return true;
}

// Makes one material with its shader and textures and files it in storedWith, which is the
// caller's choice: context.assets for renderers, and for script fields the list that fits the kind
// of build. A material with a "name" is made once per list and handed out again on later uses.
Orvix::Material* BuildDescribedMaterial(const Json& value, BuildContext& context,
                                        std::vector<Object*>& storedWith, std::string& error)
{
    const bool named = value.is_object() && value.contains("name");
    if (named && (!value["name"].is_string() || value["name"].get<std::string>().empty()))
    {
        error = "a material's \"name\" must be a text";
        return nullptr;
    }
    if (named)
    {
        Object* known = nullptr;
        // The complete description is compared, so repeating a name with another colour is an
        // error and not a second material.
        if (!FindReusedAsset(context.namedMaterials, value["name"].get<std::string>(), value,
                             storedWith, "materials named", known, error))
            return nullptr;
        if (known != nullptr)
            return static_cast<Orvix::Material*>(known);
    }
    const BuiltinShaderRow* row = nullptr;
    const bool ownShader = value.is_object() && value.contains("shaderSource");
    if (value.is_object() && value.contains("shader") && value["shader"].is_string())
    {
        for (const BuiltinShaderRow& candidate : kMaterialShaders)
            if (value["shader"].get<std::string>() == candidate.resource)
                row = &candidate;
    }
    // True when both or neither of the two shader forms are given. With a known "shader" alone
    // this is false == true, with "shaderSource" alone true == false, and both pass; with neither
    // it is true == true, with both false == false, and both are refused.
    if ((row == nullptr) == !ownShader)
    {
        error = std::string("\"material\" needs \"shader\": \"") + kForwardDiffuseShaderResource +
                "\" or \"shaderSource\": a shader source file (one of them)";
        return nullptr;
    }
    // White when "color" is left out. The value is stored under _Color in either case, whichever
    // shader the material uses.
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (value.contains("color") && !ReadNumbers(value["color"], "color", rgba, 4, error))
        return nullptr;
    // A source shader is built and stored with the scene; otherwise a
    // stand-in the file references in the resource file, its text the
    // player's to parse (that needs a graphics device).
    Shader* shader = nullptr;
    if (ownShader)
    {
        shader = BuildSourceShader(value["shaderSource"], context, error);
        if (shader == nullptr)
            return nullptr;
    }
    else
    {
        shader = static_cast<Shader*>(Object::CreateByClassID(
            Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        context.built->AddRoot(*shader);
    }
    Orvix::Material* material = Orvix::Material::CreateMaterial(shader, 0);
    if (material == nullptr)
    {
        error = "the material could not be made";
        return nullptr;
    }
    // Registered before the textures and properties are read, so a failure there still has the
    // material destroyed with the build.
    context.built->AddRoot(*material);
    material->SetName(named ? value["name"].get<std::string>().c_str() : "Material");
    material->GetSavedProperties().m_Colors[GetPropertyNameID("_Color")] =
        ColorRGBAf(rgba[0], rgba[1], rgba[2], rgba[3]);
    if (value.contains("textures"))
    {
        const Json& textures = value["textures"];
        if (!textures.is_object())
        {
            error = "a material's \"textures\" must map property names to {\"png\": ...}";
            return nullptr;
        }
        for (auto it = textures.begin(); it != textures.end(); ++it)
        {
            // The texture's own description, less the material's tiling.
            Json described = it.value();
            float scale[2] = {1.0f, 1.0f};
            if (described.is_object() && described.contains("scale"))
            {
                if (!ReadNumbers(described["scale"], "scale", scale, 2, error))
                    return nullptr;
                // BuildDescribedTexture refuses keys it does not know, and the tiling belongs to
                // this material and not to the shared texture, so it is taken out of the copy
                // first.
                described.erase("scale");
            }
            Texture2D* texture = BuildDescribedTexture(described, context, error);
            if (texture == nullptr)
            {
                error = "material texture \"" + it.key() + "\": " + error;
                return nullptr;
            }
            Orvix::OrvixTexEnv& env =
                material->GetSavedProperties().m_TexEnvs[GetPropertyNameID(it.key().c_str())];
            env.m_Texture = texture;
            env.m_Scale = Vector2f(scale[0], scale[1]);
        }
    }
    if (value.contains("properties"))
    {
        const std::vector<std::string> declared = DeclaredShaderProperties(shader->GetScript());
        if (!ApplyMaterialProperties(value["properties"], ownShader ? &declared : nullptr,
                                     ownShader ? value["shaderSource"].get<std::string>() : row->resource,
                                     *material, error))
            return nullptr;
    }
    // Filed only after everything on it has succeeded, so a half-described material never reaches
    // a file. The entry for reuse is added at the same point for the same reason.
    storedWith.push_back(material);
    if (named)
        context.namedMaterials.push_back(
            {value["name"].get<std::string>(), value, material, &storedWith});
    if (row != nullptr)
        context.builtinReferences.emplace_back(
            shader->GetInstanceID(), GetBuiltinResourcePathID(Shader::kClassID, row->resource));
    return material;
}

// {"png": a PNG file, absolute or beside the description}: a readable
// texture of its pixels, made once per file and stored in the shared
// assets file (after the clips, which are all known by now).
// The optional sampling and storage settings of a described texture:
// "linear" (no sRGB decoding), "filter" 0-2, "wrap" 0-1, "readable".
struct DescribedTextureSettings
{
    // In the three numbers -1 means not described: BuildDescribedTexture then leaves the texture's
    // own value alone. readable has no such state and is applied in each case.
    int colorSpace = -1;
    int filter = -1;
    int wrap = -1;
    bool readable = true;

    // A text that is equal for equal settings, used to tell apart textures made from one file. The
    // defaults give "-1/-1/-1/r", and a filter of 1 alone gives "-1/1/-1/r".
    std::string Key() const
    {
        return std::to_string(colorSpace) + "/" + std::to_string(filter) + "/" + std::to_string(wrap) + "/" +
               (readable ? "r" : "-");
    }
};

bool ReadDescribedTextureSettings(const Json& value, DescribedTextureSettings& settings, std::string& error)
{
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        const std::string& key = it.key();
        const Json& item = it.value();
        // Guards the get<int> calls below: they are reached only for whole numbers that are not
        // negative, and each key then adds its own upper limit.
        const bool small = item.is_number_integer() && item.get<int>() >= 0;
        if (key == "png" || key == "jpg")
            continue;
        // The sense is turned round on the way: "linear": true stores colour space 0 and false
        // stores 1. Leaving the key out keeps -1, which is not the same as giving false.
        if (key == "linear" && item.is_boolean())
            settings.colorSpace = item.get<bool>() ? 0 : 1;
        else if (key == "filter" && small && item.get<int>() <= 2)
            settings.filter = item.get<int>();
        else if (key == "wrap" && small && item.get<int>() <= 1)
            settings.wrap = item.get<int>();
        else if (key == "readable" && item.is_boolean())
            settings.readable = item.get<bool>();
        else
        {
            error = "\"texture\" does not take \"" + key + "\" (or not that value)";
            return false;
        }
    }
    return true;
}

// The width and height a JPEG file's first frame header gives, or false
// when the markers before it do not hold together.
bool ReadJpegSize(const std::uint8_t* data, std::size_t size, int& width, int& height)
{
    // The walk starts behind the two-byte start marker, which the caller has already compared.
    // Each step reads a marker and a length, so four bytes have to remain.
    std::size_t at = 2;
    while (at + 4 <= size && data[at] == 0xFF)
    {
        const int marker = data[at + 1];
        // Lengths are stored high byte first and count their own two bytes but not the marker. A
        // segment at 2 with the length bytes 0x00 0x10 is 16 long, and the next marker is at 2 + 2
        // + 16 = 20.
        const std::size_t length = std::size_t(data[at + 2]) << 8 | data[at + 3];
        // The frame headers, less the ones of 0xC4 (tables), 0xC8 and 0xCC.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // The frame header holds the height at offsets 5 and 6 and the width at 7 and 8, hence the
        // need for nine bytes. The height comes first in the file.
        if (frame && at + 9 <= size)
        {
            height = int(data[at + 5]) << 8 | data[at + 6];
            width = int(data[at + 7]) << 8 | data[at + 8];
            return true;
        }
        // A length below 2 cannot even cover its own bytes, so the segment chain is broken and the
        // walk gives up.
        if (length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}

Texture2D* BuildDescribedTexture(const Json& value, BuildContext& context, std::string& error)
{
    // {"png": a PNG file} or {"jpg": a JPEG file}.
    const bool jpeg = value.is_object() && value.contains("jpg") && !value.contains("png");
    // With both keys present the PNG is used. Anything that is not an object, or whose file name
    // is not a text, ends in the empty name that is refused next.
    const char* const fileKey = jpeg ? "jpg" : "png";
    const std::string name = value.is_object() && value.contains(fileKey) && value[fileKey].is_string()
                                 ? value[fileKey].get<std::string>()
                                 : std::string();
    if (name.empty())
    {
        error = "\"texture\" needs \"png\": a PNG file (or \"jpg\": a JPEG file)";
        return nullptr;
    }
    DescribedTextureSettings settings;
    if (!ReadDescribedTextureSettings(value, settings, error))
        return nullptr;
    // Tested before the file is touched. A bundle switches the flag on only around its own
    // "texture" assets, in BuildBundleAsset.
    if (!context.storesTextures)
    {
        error = "textures are stored only in a player's shared assets, not in a bundle";
        return nullptr;
    }
    const std::string path = name.front() == '/' || context.descriptionFolder.empty()
                                 ? name
                                 : context.descriptionFolder + "/" + name;
    // One texture per file and settings; the plain form keeps the file's path.
    const std::string key = settings.Key() == DescribedTextureSettings().Key() ? path : path + "?" + settings.Key();
    // A repeated description returns the same object, so components that use one picture share one
    // stored texture. A change made to it afterwards is seen by each of its users.
    for (const auto& [knownPath, texture] : context.textures)
    {
        if (knownPath == key)
            return texture;
    }
    std::string bytes;
    if (!ReadWholeFile(bytes, path.c_str()))
    {
        error = "cannot read " + path;
        return nullptr;
    }
    // The image loader turns what it cannot decode into a question mark; a
    // build refuses it instead, by the signature and the header's size.
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const unsigned char kJpegSignature[3] = {0xFF, 0xD8, 0xFF};
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    int headerWidth = 0;
    int headerHeight = 0;
    if (jpeg)
    {
        if (bytes.size() < 4 || std::memcmp(data, kJpegSignature, sizeof(kJpegSignature)) != 0 ||
            !ReadJpegSize(data, bytes.size(), headerWidth, headerHeight))
        {
            error = path + " is not a JPEG file";
            return nullptr;
        }
    }
    else
    {
        // A PNG starts with 8 signature bytes, then 4 for the length and 4 for the type of the
        // header chunk, so the width lies at 16 and the height at 20. That takes 24 bytes, which
        // is the minimum tested here.
        if (bytes.size() < 24 || std::memcmp(data, kSignature, sizeof(kSignature)) != 0)
        {
            error = path + " is not a PNG file";
            return nullptr;
        }
        const auto bigEndian = [&](std::size_t at)
        {
            return int(data[at]) << 24 | int(data[at + 1]) << 16 | int(data[at + 2]) << 8 | int(data[at + 3]);
        };
        headerWidth = bigEndian(16);
        headerHeight = bigEndian(20);
    }
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(
        Texture2D::kClassID, kInstanceIDNone, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
    {
        error = "the texture of " + path + " could not be made";
        return nullptr;
    }
    context.built->AddRoot(*texture);
    if (!LoadImage(*texture, data, bytes.size(), false, false) || texture->GetDataWidth() != headerWidth ||
        texture->GetDataHeight() != headerHeight)
    {
        error = path + " could not be decoded";
        return nullptr;
    }
    // Run after the decoded picture has been accepted, so the smaller levels are made from the
    // final pixels.
    texture->RebuildMipMap();
    const std::size_t slash = path.rfind('/');
    std::string textureName = slash == std::string::npos ? path : path.substr(slash + 1);
    // "Art/Logo.png" is named Logo. A file called just ".png" keeps its name, because removing the
    // extension would leave nothing.
    if (textureName.size() > 4 && textureName.compare(textureName.size() - 4, 4, jpeg ? ".jpg" : ".png") == 0)
        textureName.resize(textureName.size() - 4);
    texture->SetName(textureName.c_str());
    if (settings.colorSpace >= 0)
        texture->SetStoredColorSpaceNoApply(settings.colorSpace);
    // Stored without applying: there is no graphics device here.
    if (settings.filter >= 0)
        texture->GetSettings().m_FilterMode = settings.filter;
    if (settings.wrap >= 0)
        texture->GetSettings().m_WrapMode = settings.wrap;
    // Applied last, after the pixels, the smaller levels and the sampling settings are in place.
    texture->SetIsReadable(settings.readable);
    // Remembered under the key only now, so a file that failed to decode is not handed out by the
    // search above.
    context.textures.emplace_back(key, texture);
    return texture;
}

// {"png": path, "rect": [x, y, w, h], "border": [l, b, r, t],
// "pixelsPerUnit": n, "readable": bool}: a sprite over part of the file's
// texture (rect and border in texels, border optional), stored with the
// scene; "readable": true keeps the texture's pixels for scripts, false
// gives them up (the texture is shared by every user of the file).
Sprite* BuildDescribedSprite(const Json& value, BuildContext& context, std::string& error)
{
    if (!value.is_object() || !value.contains("png"))
    {
        error = "\"sprite\" needs \"png\": a PNG file";
        return nullptr;
    }
    // Places 0 to 3 hold the rect, 4 to 7 the border as left, bottom, right, top, and 8 the pixels
    // per unit, which start at 100.
    float numbers[9] = {0, 0, 0, 0, 0, 0, 0, 0, 100};
    bool readable = true;
    bool hasRect = false;
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        const std::string& key = it.key();
        const Json& item = it.value();
        // Worked out for each key but used by "rect" and "border" alone; the other keys test their
        // own type further down.
        const bool four =
            item.is_array() && item.size() == 4 &&
            std::all_of(item.begin(), item.end(), [](const Json& n) { return n.is_number(); });
        if (key == "png")
            continue;
        if (key == "rect" || key == "border")
        {
            if (!four)
            {
                error = "\"sprite\": \"" + key + "\" must be four numbers";
                return nullptr;
            }
            // "rect" fills from place 0 and "border" from place 4, so a border's third number, the
            // right one, lands in numbers[6].
            for (std::size_t n = 0; n < 4; ++n)
                numbers[(key == "rect" ? 0 : 4) + n] = item[n].get<float>();
            hasRect |= key == "rect";
        }
        else if (key == "pixelsPerUnit" && item.is_number() && item.get<float>() > 0.0f)
            numbers[8] = item.get<float>();
        else if (key == "readable" && item.is_boolean())
            readable = item.get<bool>();
        else
        {
            error = "\"sprite\" does not take \"" + key + "\" (or not that value)";
            return nullptr;
        }
    }
    // Only the file is passed on, so the sprite uses the texture with default settings: the same
    // object that a plain use of that file elsewhere receives.
    Texture2D* texture = BuildDescribedTexture(Json{{"png", value["png"]}}, context, error);
    if (texture == nullptr)
        return nullptr;
    const float width = static_cast<float>(texture->GetDataWidth());
    const float height = static_cast<float>(texture->GetDataHeight());
    // Without a rect the sprite covers the whole picture. The size is known only after decoding,
    // which is why the default is not set at the top.
    if (!hasRect)
    {
        numbers[2] = width;
        numbers[3] = height;
    }
    const Rectf rect(numbers[0], numbers[1], numbers[2], numbers[3]);
    // Each edge has to stay within the texture. In a 64 wide picture a rect with x 40 and width 24
    // just fits, because 40 + 24 = 64; a width of 25 is refused.
    const bool inside = rect.x >= 0.0f && rect.y >= 0.0f && rect.width > 0.0f &&
                        rect.height > 0.0f && rect.x + rect.width <= width &&
                        rect.y + rect.height <= height;
    // Opposite borders may meet but not cross. In a rect 32 wide, left 16 and right 16 pass, while
    // 20 and 20 add up to 40 and are refused.
    const bool bordersFit = numbers[4] >= 0.0f && numbers[5] >= 0.0f && numbers[6] >= 0.0f &&
                            numbers[7] >= 0.0f && numbers[4] + numbers[6] <= rect.width &&
                            numbers[5] + numbers[7] <= rect.height;
    if (!inside || !bordersFit)
    {
        error = "\"sprite\": the rect must lie inside the texture and the borders inside the rect";
        return nullptr;
    }
    texture->SetIsReadable(readable);
    Sprite* sprite = static_cast<Sprite*>(Object::CreateByClassID(
        Sprite::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (sprite == nullptr)
    {
        error = "the sprite could not be made";
        return nullptr;
    }
    context.built->AddRoot(*sprite);
    // The pivot is fixed at the middle of the rect, (0.5, 0.5); the description has no key for it.
    sprite->Initialize(texture, rect, Vector2f(0.5f, 0.5f), 0, kSpriteMeshFullRect,
                       Vector4f(numbers[4], numbers[5], numbers[6], numbers[7]), numbers[8]);
    sprite->SetName(texture->GetName());
    context.fieldAssets.push_back(sprite);
    return sprite;
}

const ComponentField kMeshRendererFields[] = {
    {"material",
     [](Orvix::Component& c, const Json& value, BuildContext& context, std::string& error)
     {
         // The renderer keeps the instance ID of the material. The object itself waits in
         // context.assets and is written with the scene.
         Orvix::Material* material = BuildDescribedMaterial(value, context, context.assets, error);
         if (material == nullptr)
             return false;
         MeshRenderer& renderer = static_cast<MeshRenderer&>(c);
         renderer.SetMaterialCount(1);
         renderer.SetMaterialAt(material->GetInstanceID(), 0);
         return true;
     }},
    // Several materials in order, each as "material" takes one; those past
    // the mesh's sub-meshes draw its last one again (an overlay pass).
    {"materials",
     [](Orvix::Component& c, const Json& value, BuildContext& context, std::string& error)
     {
         if (!value.is_array() || value.empty())
         {
             error = "\"materials\" must list one or more materials";
             return false;
         }
         MeshRenderer& renderer = static_cast<MeshRenderer&>(c);
         // The description's keys come sorted: "material" was applied first.
         bool hasMaterial = false;
         for (int i = 0; i < renderer.GetMaterialCount(); ++i)
             hasMaterial = hasMaterial || renderer.GetMaterial(i) != kInstanceIDNone;
         if (hasMaterial)
         {
             error = "a renderer takes \"material\" or \"materials\", not both";
             return false;
         }
         // The complete list is built before the renderer is changed, so a bad entry leaves it
         // without a half-filled set. The entry number in the message counts from 0.
         std::vector<Orvix::Material*> built;
         for (const Json& described : value)
         {
             Orvix::Material* material = BuildDescribedMaterial(described, context, context.assets, error);
             if (material == nullptr)
             {
                 error = "\"materials\" entry " + std::to_string(built.size()) + ": " + error;
                 return false;
             }
             built.push_back(material);
         }
         renderer.SetMaterialCount(static_cast<int>(built.size()));
         for (std::size_t i = 0; i < built.size(); ++i)
             renderer.SetMaterialAt(built[i]->GetInstanceID(), static_cast<int>(i));
         return true;
     }},
};

const ComponentField kLightFields[] = {
    {"type",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         if (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 2)
         {
             error = "\"type\" must be 0 (spot), 1 (directional) or 2 (point)";
             return false;
         }
         // The values 0 to 2 are stored as given; the range test above is what keeps other numbers
         // out of the light.
         static_cast<Light&>(c).SetType(value.get<int>());
         return true;
     }},
    {"color",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         float rgba[4];
         if (!ReadNumbers(value, "color", rgba, 4, error))
             return false;
         static_cast<Light&>(c).SetColor(ColorRGBAf(rgba[0], rgba[1], rgba[2], rgba[3]));
         return true;
     }},
    {"intensity",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         float number = 0.0f;
         if (!ApplyNumber(value, number, "intensity", error))
             return false;
         static_cast<Light&>(c).SetIntensity(number);
         return true;
     }},
    {"shadows",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         if (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 2)
         {
             error = "\"shadows\" must be 0 (none), 1 (hard) or 2 (soft)";
             return false;
         }
         static_cast<Light&>(c).SetShadows(value.get<int>());
         return true;
     }},
};

// A positive number into one of the system's settings.
template <class Apply>
bool ApplyParticleNumber(Orvix::Component& c, const Json& value, const char* key, std::string& error, Apply apply)
{
    // Zero is accepted, numbers below it are not. The condition is written so that a value that
    // compares with nothing would be refused too. apply then receives the component already cast
    // to a particle system.
    float number = 0.0f;
    if (!ApplyNumber(value, number, key, error))
        return false;
    if (!(number >= 0.0f))
    {
        error = std::string("\"") + key + "\" must not be negative";
        return false;
    }
    apply(static_cast<ParticleSystem&>(c), number);
    return true;
}

// [[time, value], ...]: a curve through the keys with straight slopes, at
// most three keys from time 0 to 1 so it keeps its polynomial form.
bool ReadParticleCurve(const Json& value, const char* key, MinMaxCurve& curve, std::string& error)
{
    // Two or three keys are taken. The description's order is kept and not sorted, so the loop
    // further down insists on rising times.
    if (!value.is_array() || value.size() < 2 || value.size() > 3)
    {
        error = std::string("\"") + key + "\" must be an array of two or three [time, value] pairs";
        return false;
    }
    std::vector<Keyframe> keys;
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        float pair[2];
        if (!ReadNumbers(value[i], key, pair, 2, error))
            return false;
        keys.emplace_back(pair[0], pair[1]);
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        if (i > 0 && !(keys[i].time > keys[i - 1].time))
        {
            error = std::string("\"") + key + "\" needs rising times";
            return false;
        }
        // A slope runs from the previous key to the next one, and an end key uses itself for the
        // missing side. For (0, 0), (0.5, 1), (1, 0) the slopes are 2, 0 and -2; for (0, 0), (1,
        // 2) both are 2.
        const Keyframe& a = keys[i > 0 ? i - 1 : i];
        const Keyframe& b = keys[i + 1 < keys.size() ? i + 1 : i];
        const float slope = (b.value - a.value) / (b.time - a.time);
        keys[i].inSlope = keys[i].outSlope = slope;
    }
    // The scalar is set to 1 along with the curve, so that no earlier value of it is left to
    // combine with the keys. The polynomials are rebuilt last because they are derived from these
    // keys.
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = 1.0f;
    curve.maxCurve.AssignKeys(keys.data(), keys.size());
    curve.BuildPolynomials();
    return true;
}

const ComponentField kParticleSystemFields[] = {
    {"shape",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         // {"enabled", "type" (0 to 12), "radius", "angle"}
         ShapeModule& shape = static_cast<ParticleSystem&>(c).GetModules().shape;
         // Keys that are left out keep the module's present values, so a description may give a
         // radius alone. Unlike component fields, unknown keys inside "shape" are passed over.
         if (!value.is_object())
         {
             error = "\"shape\" must be an object";
             return false;
         }
         if (value.contains("enabled"))
         {
             if (!value["enabled"].is_boolean())
             {
                 error = "\"shape\" \"enabled\" must be true or false";
                 return false;
             }
             shape.enabled = value["enabled"].get<bool>();
         }
         if (value.contains("type"))
         {
             if (!value["type"].is_number_integer() || value["type"].get<int>() < 0 || value["type"].get<int>() > 12)
             {
                 error = "\"shape\" \"type\" must be a whole number from 0 to 12";
                 return false;
             }
             shape.type = value["type"].get<int>();
         }
         if (value.contains("radius") && !ApplyNumber(value["radius"], shape.radius, "radius", error))
             return false;
         if (value.contains("angle") && !ApplyNumber(value["angle"], shape.angle, "angle", error))
             return false;
         // Runs after the direct writes above, which bypass setters, so the module can bring the
         // new values into its own limits.
         shape.Validate();
         return true;
     }},
    {"velocityOverLifetime",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         // {"x", "y", "z"}: each a curve; an axis left out adds nothing.
         VelocityModule& velocity = *static_cast<ParticleSystem&>(c).GetModules().velocity;
         if (!value.is_object())
         {
             error = "\"velocityOverLifetime\" must be an object of \"x\", \"y\" and \"z\" curves";
             return false;
         }
         // The modules hold three separate curves; the pointers let one loop treat the axes alike,
         // with names[k] as the key that belongs to axes[k].
         MinMaxCurve* axes[3] = {&velocity.x, &velocity.y, &velocity.z};
         const char* names[3] = {"x", "y", "z"};
         for (int k = 0; k < 3; ++k)
         {
             if (!value.contains(names[k]))
             {
                 axes[k]->scalar = 0.0f;
                 axes[k]->BuildPolynomials();
             }
             else if (!ReadParticleCurve(value[names[k]], "velocityOverLifetime", *axes[k], error))
             {
                 return false;
             }
         }
         // Switched on after the three axes were accepted. The same order is kept in the other
         // module setters of this table: values first, enabled last.
         velocity.enabled = true;
         return true;
     }},
    {"sizeOverLifetime",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         SizeModule& size = *static_cast<ParticleSystem&>(c).GetModules().size;
         // The curve is read straight into the module. Should it be refused, the module stays
         // switched off and the build ends with the error.
         if (!ReadParticleCurve(value, "sizeOverLifetime", size.curve, error))
             return false;
         size.enabled = true;
         return true;
     }},
    {"colorOverLifetime",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         // A constant colour, [r, g, b, a] from 0 to 1.
         float rgba[4];
         if (!ReadNumbers(value, "colorOverLifetime", rgba, 4, error))
             return false;
         ColorModule& color = *static_cast<ParticleSystem&>(c).GetModules().color;
         color.gradient.minMaxState = kMinMaxGradientColor;
         // The numbers are converted to four bytes here, so shades closer together than about
         // 1/255 become equal.
         color.gradient.maxColor = ConvertColorToRGBA32(ColorRGBAf(rgba[0], rgba[1], rgba[2], rgba[3]));
         color.enabled = true;
         return true;
     }},
    {"duration",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         // The length is written directly into the state, so Validate is called to let the state
         // correct it; the numbers further down go through setters of the system instead.
         return ApplyParticleNumber(c, value, "duration", error, [](ParticleSystem& p, float x) {
             p.GetMainState().lengthInSec = x;
             p.GetMainState().Validate();
         });
     }},
    {"looping",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         if (!value.is_boolean())
         {
             error = "\"looping\" must be true or false";
             return false;
         }
         static_cast<ParticleSystem&>(c).GetMainState().looping = value.get<bool>();
         return true;
     }},
    // Off for a burst that its script starts: a system that plays on awake
    // plays again each time its object is activated.
    {"playOnAwake",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         if (!value.is_boolean())
         {
             error = "\"playOnAwake\" must be true or false";
             return false;
         }
         static_cast<ParticleSystem&>(c).GetMainState().playOnAwake = value.get<bool>();
         return true;
     }},
    {"rate",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyParticleNumber(c, value, "rate", error, [](ParticleSystem& p, float x) { p.SetEmissionRate(x); });
     }},
    {"startLifetime",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyParticleNumber(c, value, "startLifetime", error,
                                    [](ParticleSystem& p, float x) { p.SetStartLifetime(x); });
     }},
    {"startSpeed",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyParticleNumber(c, value, "startSpeed", error,
                                    [](ParticleSystem& p, float x) { p.SetStartSpeed(x); });
     }},
    {"startSize",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyParticleNumber(c, value, "startSize", error,
                                    [](ParticleSystem& p, float x) { p.SetStartSize(x); });
     }},
    {"startColor",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         float rgba[4];
         if (!ReadNumbers(value, "startColor", rgba, 4, error))
             return false;
         static_cast<ParticleSystem&>(c).SetStartColor(ColorRGBAf(rgba[0], rgba[1], rgba[2], rgba[3]));
         return true;
     }},
    {"maxParticles",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         // Read as long long for the comparison, so a number such as 3000000000 is seen as too
         // large; get<int> runs only after the limit has been checked.
         if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 1000000)
         {
             error = "\"maxParticles\" must be a whole number from 0 to 1000000";
             return false;
         }
         static_cast<ParticleSystem&>(c).GetModules().initial.maxNumParticles = value.get<int>();
         return true;
     }},
    {"bursts",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         EmissionModule& emission = static_cast<ParticleSystem&>(c).GetModules().emission;
         if (!value.is_array() || value.size() > std::size_t(EmissionModule::kMaxBursts))
         {
             error = "\"bursts\" must be an array of at most four [time, count] pairs";
             return false;
         }
         for (std::size_t i = 0; i < value.size(); ++i)
         {
             float pair[2];
             if (!ReadNumbers(value[i], "bursts", pair, 2, error))
                 return false;
             // The count ends up in 16 bits, hence 65535. A fraction is cut off by the cast, so
             // 2.7 becomes 2.
             if (!(pair[0] >= 0.0f) || !(pair[1] >= 0.0f) || pair[1] > 65535.0f)
             {
                 error = "a burst's time must not be negative and its count must be 0 to 65535";
                 return false;
             }
             emission.time[i] = pair[0];
             emission.cnt[i] = static_cast<std::uint16_t>(pair[1]);
         }
         // Set after the pairs were read, so it matches the number of filled places. An empty
         // array is accepted and leaves the system without bursts.
         emission.m_BurstCount = static_cast<std::uint8_t>(value.size());
         return true;
     }},
    {"forceOverLifetime",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         // [x, y, z] in units per second squared, in world space.
         float xyz[3];
         if (!ReadNumbers(value, "forceOverLifetime", xyz, 3, error))
             return false;
         ForceModule& force = *static_cast<ParticleSystem&>(c).GetModules().force;
         MinMaxCurve* axes[3] = {&force.x, &force.y, &force.z};
         for (int k = 0; k < 3; ++k)
         {
             // A plain number per axis instead of a curve. The polynomials are rebuilt because
             // they were made for the state before this change.
             axes[k]->minMaxState = kMinMaxCurveScalar;
             axes[k]->scalar = xyz[k];
             axes[k]->BuildPolynomials();
         }
         force.inWorldSpace = true;
         force.enabled = true;
         return true;
     }},
    {"collision",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         // {"planes": names of game objects built earlier (up to six), whose
         // transforms are the planes, or "world": true for the scene's
         // colliders; "bounce", "dampen", "radius", "sendCollisionMessages"}.
         CollisionModule& collision = *static_cast<ParticleSystem&>(c).GetModules().collision;
         // Only the literal true counts as world. With "world": false the description has to name
         // "planes" after all.
         const bool world = value.is_object() && value.contains("world") && value["world"] == Json(true);
         if (!value.is_object() || (!world && !value.contains("planes")) ||
             (value.contains("planes") &&
              (!value["planes"].is_array() || value["planes"].size() > std::size_t(CollisionModule::kMaxPlanes))))
         {
             error = "\"collision\" needs \"planes\" (up to six game object names) or \"world\": true";
             return false;
         }
         if (value.contains("sendCollisionMessages"))
         {
             if (!value["sendCollisionMessages"].is_boolean())
             {
                 error = "\"collision\" \"sendCollisionMessages\" must be a boolean";
                 return false;
             }
             collision.collisionMessages = value["sendCollisionMessages"].get<bool>();
         }
         // The names are looked up among the live game objects, nested ones included, and not
         // among context.roots. An object described further down does not exist yet, so the planes
         // have to come earlier in the list.
         dynamic_array<Object*> gameObjects(kMemTempAlloc);
         ListObjectsOfClass(Orvix::GameObject::kClassID, gameObjects, false);
         int plane = 0;
         for (const Json& name : value.value("planes", Json::array()))
         {
             const auto found = std::find_if(gameObjects.begin(), gameObjects.end(), [&name](Object* object) {
                 return name.is_string() && name.get<std::string>() == object->GetName();
             });
             if (found == gameObjects.end())
             {
                 error = "\"collision\" \"planes\": no game object " + name.dump() + " was built before";
                 return false;
             }
             // The plane is stored as the ID of the transform, not of the game object. The slots
             // are filled from 0 without gaps, and the size check above keeps plane inside the
             // array.
             collision.planes[plane++].instanceID =
                 static_cast<Orvix::GameObject*>(*found)->GetTransform()->GetInstanceID();
         }
         const char* const keys[3] = {"bounce", "dampen", "radius"};
         float* fields[3] = {&collision.bounce, &collision.dampen, &collision.particleRadius};
         for (int k = 0; k < 3; ++k)
         {
             // The numbers are written straight into the module's fields, so Validate has to
             // follow before the module is switched on.
             if (value.contains(keys[k]) && !ApplyNumber(value[keys[k]], *fields[k], keys[k], error))
                 return false;
         }
         collision.type = world ? 1 : 0;
         collision.Validate();
         collision.enabled = true;
         return true;
     }},
    {"simulationSpace",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         if (value != Json("local") && value != Json("world"))
         {
             error = "\"simulationSpace\" must be \"local\" or \"world\"";
             return false;
         }
         // The comparison gives true for "local" and false for "world"; other values were refused
         // above, so false cannot hide a typing mistake.
         static_cast<ParticleSystem&>(c).GetMainState().moveWithTransform = value == Json("local");
         return true;
     }},
};

// {"name": "...", "source": an audio file to copy, "resource": the copy's
// file name in the data folder, "frequency", "channels", "length"}: an audio
// clip asset whose resource file is the copy, opened when the clip loads.
AudioClip* BuildAudioClip(const Json& value, BuildContext& context,
                          std::vector<Object*>& storedWith, std::string& error)
{
    if (!value.is_object() || !value.contains("source") || !value["source"].is_string() ||
        !value.contains("resource") || !value["resource"].is_string())
    {
        error = "\"clip\" needs \"source\" and \"resource\" texts";
        return nullptr;
    }
    const std::string resource = value["resource"].get<std::string>();
    // The name is joined to the output folder for the copy, so a slash or ".." could place the
    // file elsewhere. It is also stored in the clip, which the player looks up beside its data.
    if (resource.empty() || resource.find('/') != std::string::npos || resource.find("..") != std::string::npos)
    {
        error = "\"resource\" must be a plain file name";
        return nullptr;
    }
    // One resource file holds one sound: a second description of it is the
    // same clip, a different one would overwrite the first's file.
    Object* known = nullptr;
    // Asked before the source is read or the copy is written. A clip described twice therefore
    // costs one copy, and a conflict is reported before the first file could be overwritten.
    if (!FindReusedAsset(context.describedClips, resource, value, storedWith,
                         "audio clips of the resource", known, error))
        return nullptr;
    if (known != nullptr)
        return static_cast<AudioClip*>(known);
    // A missing file is not tested on its own: reading from a stream that did not open yields no
    // bytes, so it gives the same message as an empty file.
    std::ifstream input(value["source"].get<std::string>(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    if (bytes.empty())
    {
        error = "the audio file " + value["source"].get<std::string>() + " could not be read";
        return nullptr;
    }
    // The stream's state is tested once after the write, which covers a file that could not be
    // opened as well as a write that failed.
    std::ofstream output(JoinPath(context.outputFolder, resource), std::ios::binary);
    output.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!output)
    {
        error = "the resource file " + resource + " could not be written";
        return nullptr;
    }
    // Defaults for what the description leaves out: 44100 Hz, two channels, length 0. They are not
    // read from the audio file here, unlike in BuildBundleAudioClip.
    float numbers[3] = {44100.0f, 2.0f, 0.0f};
    const char* const keys[3] = {"frequency", "channels", "length"};
    for (int i = 0; i < 3; ++i)
    {
        if (value.contains(keys[i]) && !ApplyNumber(value[keys[i]], numbers[i], keys[i], error))
            return nullptr;
    }
    auto* clip = static_cast<AudioClip*>(
        Object::CreateByClassID(AudioClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
    {
        error = "the audio clip could not be made";
        return nullptr;
    }
    context.built->AddRoot(*clip);
    clip->Reset();
    clip->SetName(value.value("name", std::string("AudioClip")).c_str());
    clip->m_Frequency = static_cast<std::int32_t>(numbers[0]);
    clip->m_Channels = static_cast<std::int32_t>(numbers[1]);
    clip->m_Length = numbers[2];
    clip->m_BitsPerSample = 16;
    clip->m_LoadType = SampleClip::kDecompressOnLoad;
    clip->m_PreloadAudioData = true;
    clip->m_Resource.m_Source = resource;
    clip->m_Resource.m_Offset = 0;
    // The clip spans the whole copy, from offset 0 to the number of bytes just written, because
    // one resource file holds one sound.
    clip->m_Resource.m_Size = bytes.size();
    storedWith.push_back(clip);
    // Remembered with the list it went into. A later use from another list gets a clip of its own,
    // since a file's objects have to be listed in that file.
    context.describedClips.push_back({resource, value, clip, &storedWith});
    return clip;
}

// The flag is named by a pointer to a member, so one function serves several on/off fields of the
// audio source.
bool ApplyAudioFlag(Orvix::Component& c, const Json& value, const char* key, bool AudioSource::*flag,
                    std::string& error)
{
    if (!value.is_boolean())
    {
        error = std::string("\"") + key + "\" must be true or false";
        return false;
    }
    static_cast<AudioSource&>(c).*flag = value.get<bool>();
    return true;
}

const ComponentField kAudioSourceFields[] = {
    {"clip",
     [](Orvix::Component& c, const Json& value, BuildContext& context, std::string& error)
     {
         AudioClip* clip = BuildAudioClip(value, context, context.assets, error);
         if (clip == nullptr)
             return false;
         // The source and the clip are separate objects: this sets the reference, while the clip
         // itself is stored through context.assets.
         static_cast<AudioSource&>(c).m_audioClip = PPtr<AudioClip>(clip);
         return true;
     }},
    {"loop", [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     { return ApplyAudioFlag(c, value, "loop", &AudioSource::m_Loop, error); }},
    {"playOnAwake", [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     { return ApplyAudioFlag(c, value, "playOnAwake", &AudioSource::m_PlayOnAwake, error); }},
};

// A collider's vector field ([x, y, z]) through its setter.
template <class T, void (T::*Setter)(const Vector3f&)>
bool ApplyColliderVector(Orvix::Component& c, const Json& value, const char* key, std::string& error)
{
    // T is the class that declares the setter and may be a base of the component's class, as
    // Orvix::Joint is for the spring joint's anchors. The setter is a template argument, so a
    // wrong pairing fails to compile.
    float xyz[3];
    if (!ReadNumbers(value, key, xyz, 3, error))
        return false;
    (static_cast<T&>(c).*Setter)(Vector3f(xyz[0], xyz[1], xyz[2]));
    return true;
}

// A collider's size (or another length, such as a particle renderer's
// stretch) that must not be negative, through its setter.
template <class T, void (T::*Setter)(float)>
bool ApplyColliderLength(Orvix::Component& c, const Json& value, const char* key, std::string& error)
{
    float number = 0.0f;
    if (!ApplyNumber(value, number, key, error))
        return false;
    // Zero passes. The test is on the number alone, so a limit that depends on two fields, such as
    // a smallest and a largest distance, is not compared here.
    if (!(number >= 0.0f))
    {
        error = std::string("\"") + key + "\" must not be negative";
        return false;
    }
    (static_cast<T&>(c).*Setter)(number);
    return true;
}

// Shared by the box, sphere and capsule tables; the cast goes to their common base Collider.
bool ApplyColliderTrigger(Orvix::Component& c, const Json& value, std::string& error)
{
    if (!value.is_boolean())
    {
        error = "\"isTrigger\" must be true or false";
        return false;
    }
    static_cast<Collider&>(c).SetIsTrigger(value.get<bool>());
    return true;
}

// {"enabled": false} stores the collider switched off; it is on by default,
// so true changes nothing (no shape is made outside the player).
bool ApplyColliderEnabled(Orvix::Component& c, const Json& value, std::string& error)
{
    if (!value.is_boolean())
    {
        error = "\"enabled\" must be true or false";
        return false;
    }
    if (!value.get<bool>())
        static_cast<Collider&>(c).SetEnabled(false);
    return true;
}

// Fields that a collider shares with others go through the helpers above; the lambda exists only
// to give the helper its class, its setter and the key's name for messages.
const ComponentField kBoxColliderFields[] = {
    {"size",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderVector<BoxCollider, &BoxCollider::SetSize>(c, value, "size", error);
     }},
    {"center",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderVector<BoxCollider, &BoxCollider::SetCenter>(c, value, "center", error);
     }},
    {"isTrigger",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderTrigger(c, value, error);
     }},
    {"enabled",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderEnabled(c, value, error);
     }},
};

const ComponentField kSphereColliderFields[] = {
    {"radius",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<SphereCollider, &SphereCollider::SetRadius>(c, value, "radius", error);
     }},
    {"center",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderVector<SphereCollider, &SphereCollider::SetCenter>(c, value, "center", error);
     }},
    {"isTrigger",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderTrigger(c, value, error);
     }},
};

const ComponentField kCharacterControllerFields[] = {
    {"height",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<CharacterController, &CharacterController::SetHeight>(c, value, "height", error);
     }},
    {"radius",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<CharacterController, &CharacterController::SetRadius>(c, value, "radius", error);
     }},
    {"center",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderVector<CharacterController, &CharacterController::SetCenter>(c, value, "center", error);
     }},
    {"slopeLimit",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         float degrees = 0.0f;
         // The slope limit is the one number in this table that may be negative as far as this
         // check goes; it uses ApplyNumber, not the length helper.
         if (!ApplyNumber(value, degrees, "slopeLimit", error))
             return false;
         static_cast<CharacterController&>(c).SetSlopeLimit(degrees);
         return true;
     }},
    {"stepOffset",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<CharacterController, &CharacterController::SetStepOffset>(c, value, "stepOffset",
                                                                                             error);
     }},
};

// The keys come sorted from the JSON object, so "center" is set before "height" and "radius",
// whatever order the description's text has.
const ComponentField kCapsuleColliderFields[] = {
    {"radius",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<CapsuleCollider, &CapsuleCollider::SetRadius>(c, value, "radius", error);
     }},
    {"height",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<CapsuleCollider, &CapsuleCollider::SetHeight>(c, value, "height", error);
     }},
    {"center",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderVector<CapsuleCollider, &CapsuleCollider::SetCenter>(c, value, "center", error);
     }},
    {"isTrigger",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderTrigger(c, value, error);
     }},
};

// {"mass": kg, "drag", "isKinematic", "useGravity", "constraints": bits,
// "interpolate": 0 none, 1 interpolate, 2 extrapolate}.
bool ApplyRigidbodyFlag(Orvix::Component& c, const Json& value, const char* key, void (Rigidbody::*setter)(bool),
                        std::string& error)
{
    // The setter is an ordinary argument here and not a template one, and is called through the
    // pointer once the value is known to be a boolean.
    if (!value.is_boolean())
    {
        error = std::string("\"") + key + "\" must be true or false";
        return false;
    }
    (static_cast<Rigidbody&>(c).*setter)(value.get<bool>());
    return true;
}

const ComponentField kRigidbodyFields[] = {
    {"mass",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<Rigidbody, &Rigidbody::SetMass>(c, value, "mass", error);
     }},
    {"drag",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<Rigidbody, &Rigidbody::SetDrag>(c, value, "drag", error);
     }},
    {"isKinematic",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyRigidbodyFlag(c, value, "isKinematic", &Rigidbody::SetIsKinematic, error);
     }},
    {"useGravity",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyRigidbodyFlag(c, value, "useGravity", &Rigidbody::SetUseGravity, error);
     }},
    {"constraints",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         // 0x7E covers bits 1 to 6. 112 (0x70) passes, while 1 and 128 each have a bit outside the
         // mask and are refused.
         if (!value.is_number_integer() || value.get<int>() < 0 || (value.get<int>() & ~0x7E) != 0)
         {
             error = "\"constraints\" must be bits of 0x7E";
             return false;
         }
         static_cast<Rigidbody&>(c).SetConstraints(value.get<int>());
         return true;
     }},
    {"interpolate",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         if (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 2)
         {
             error = "\"interpolate\" must be 0 (none), 1 (interpolate) or 2 (extrapolate)";
             return false;
         }
         static_cast<Rigidbody&>(c).SetInterpolation(value.get<int>());
         return true;
     }},
};

// {"spring", "damper", "minDistance", "maxDistance", "breakForce": numbers not
// negative, "anchor", "connectedAnchor": [x, y, z], "autoConfigureConnectedAnchor"}.
// The joint ties its GameObject's body to the world.
const ComponentField kSpringJointFields[] = {
    {"spring",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<Orvix::SpringJoint, &Orvix::SpringJoint::SetSpring>(c, value, "spring", error);
     }},
    {"damper",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<Orvix::SpringJoint, &Orvix::SpringJoint::SetDamper>(c, value, "damper", error);
     }},
    {"minDistance",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<Orvix::SpringJoint, &Orvix::SpringJoint::SetMinDistance>(c, value, "minDistance",
                                                                                            error);
     }},
    {"maxDistance",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<Orvix::SpringJoint, &Orvix::SpringJoint::SetMaxDistance>(c, value, "maxDistance",
                                                                                            error);
     }},
    {"breakForce",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<Orvix::Joint, &Orvix::Joint::SetBreakForce>(c, value, "breakForce", error);
     }},
    {"anchor",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderVector<Orvix::Joint, &Orvix::Joint::SetAnchor>(c, value, "anchor", error);
     }},
    {"connectedAnchor",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderVector<Orvix::Joint, &Orvix::Joint::SetConnectedAnchor>(c, value, "connectedAnchor",
                                                                                    error);
     }},
    {"autoConfigureConnectedAnchor",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         if (!value.is_boolean())
         {
             error = "\"autoConfigureConnectedAnchor\" must be true or false";
             return false;
         }
         static_cast<Orvix::Joint&>(c).SetAutoConfigureConnectedAnchor(value.get<bool>());
         return true;
     }},
};

// A 2D collider's vector field ([x, y]) through its setter.
template <class T, void (T::*Setter)(const Vector2f&)>
bool ApplyVector2D(Orvix::Component& c, const Json& value, const char* key, std::string& error)
{
    // The error text comes from ReadNumbers and names the key, so a three-number value given by
    // habit is reported as needing two numbers.
    float xy[2];
    if (!ReadNumbers(value, key, xy, 2, error))
        return false;
    (static_cast<T&>(c).*Setter)(Vector2f(xy[0], xy[1]));
    return true;
}

const ComponentField kBoxCollider2DFields[] = {
    {"size",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyVector2D<BoxCollider2D, &BoxCollider2D::SetSize>(c, value, "size", error);
     }},
    {"offset",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyVector2D<Collider2D, &Collider2D::SetOffset>(c, value, "offset", error);
     }},
    {"isTrigger",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         // A separate check instead of ApplyColliderTrigger, because that one casts to the 3D
         // Collider and this class derives from Collider2D.
         if (!value.is_boolean())
         {
             error = "\"isTrigger\" must be true or false";
             return false;
         }
         static_cast<Collider2D&>(c).SetIsTrigger(value.get<bool>());
         return true;
     }},
};

// {"mass", "gravityScale", "isKinematic", "constraints": bits 1 x, 2 y,
// 4 rotation, "interpolate": 0 none, 1 interpolate, 2 extrapolate}.
const ComponentField kRigidbody2DFields[] = {
    {"mass",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<Rigidbody2D, &Rigidbody2D::SetMass>(c, value, "mass", error);
     }},
    {"gravityScale",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         // Read without a sign check, so a negative scale, which pulls the body the other way, is
         // accepted.
         float scale = 0.0f;
         if (!ApplyNumber(value, scale, "gravityScale", error))
             return false;
         static_cast<Rigidbody2D&>(c).SetGravityScale(scale);
         return true;
     }},
    {"isKinematic",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         if (!value.is_boolean())
         {
             error = "\"isKinematic\" must be true or false";
             return false;
         }
         static_cast<Rigidbody2D&>(c).SetIsKinematic(value.get<bool>());
         return true;
     }},
    {"constraints",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         // Three bits, so 0 to 7. By the listing above, 6 is 2 + 4 and holds y and the rotation.
         if (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 7)
         {
             error = "\"constraints\" must be bits of 7";
             return false;
         }
         static_cast<Rigidbody2D&>(c).SetConstraints(value.get<int>());
         return true;
     }},
    {"interpolate",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         if (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 2)
         {
             error = "\"interpolate\" must be 0 (none), 1 (interpolate) or 2 (extrapolate)";
             return false;
         }
         static_cast<Rigidbody2D&>(c).SetInterpolate(static_cast<std::uint8_t>(value.get<int>()));
         return true;
     }},
};

// A Glintform text file beside the description, its name without folders.
bool ReadDescribedFile(const BuildContext& context, const Json& value, const char* key, std::string& text,
                       std::string& error)
{
    // A value that is not a text becomes an empty name and is refused with the same message.
    // Separators of both kinds are refused, so the file has to lie in the description's own
    // folder.
    const std::string name = value.is_string() ? value.get<std::string>() : std::string();
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name == "." || name == "..")
    {
        error = std::string("\"") + key + "\" must name a file beside the description";
        return false;
    }
    const std::string path = context.descriptionFolder.empty() ? name : context.descriptionFolder + "/" + name;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    // Copying a stream buffer sets the fail state when not one character was copied, so an empty
    // file is reported as unreadable too.
    if (!file || !(contents << file.rdbuf()))
    {
        error = "cannot read " + path;
        return false;
    }
    text = contents.str();
    return true;
}

// {"shaderFile": a Glintform file beside the description}: a shader asset of
// that text (the player parses it when it loads) and a material of it, both
// stored with the scene.
const ComponentField kParticleSystemRendererFields[] = {
    {"material",
     [](Orvix::Component& c, const Json& value, BuildContext& context, std::string& error) {
         // A shader text file is required here; the built-in shader names that
         // BuildDescribedMaterial accepts do not apply to this field.
         if (!value.is_object() || !value.contains("shaderFile"))
         {
             error = "\"material\" needs \"shaderFile\": a shader text beside the description";
             return false;
         }
         std::string text;
         if (!ReadDescribedFile(context, value["shaderFile"], "shaderFile", text, error))
             return false;
         Shader* shader = static_cast<Shader*>(
             Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
         context.built->AddRoot(*shader);
         // Named after the file without its extension. The name the shader's text declares is not
         // read at this stage.
         shader->SetName(DeletePathNameExtension(value["shaderFile"].get<std::string>()).c_str());
         // Stored as text: parsing needs the player's graphics device.
         shader->TextAsset::SetScriptText(text, 0);
         // Filed separately from the material: scene writing puts context.shaders near the front
         // and context.assets at the end, so the shader is read before the material that needs it.
         context.shaders.push_back(shader);
         Orvix::Material* material = Orvix::Material::CreateMaterial(shader, 0);
         if (material == nullptr)
         {
             error = "the material could not be made";
             return false;
         }
         context.built->AddRoot(*material);
         material->SetName("Particle Material");
         context.assets.push_back(material);
         ParticleSystemRenderer& renderer = static_cast<ParticleSystemRenderer&>(c);
         // The renderer draws with exactly this material; a count of one replaces whatever the
         // system's renderer started with.
         renderer.SetMaterialCount(1);
         renderer.SetMaterialAt(material->GetInstanceID(), 0);
         return true;
     }},
    // The stretched mode's length: "lengthScale" times the size, plus
    // "velocityScale" times the speed; neither negative.
    {"lengthScale",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<ParticleSystemRenderer, &ParticleSystemRenderer::SetLengthScale>(
             c, value, "lengthScale", error);
     }},
    {"velocityScale",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyColliderLength<ParticleSystemRenderer, &ParticleSystemRenderer::SetVelocityScale>(
             c, value, "velocityScale", error);
     }},
};

// The described clip of that name, or null with the error set.
AnimationClip* FindDescribedClip(const Json& value, const BuildContext& context, const char* key, std::string& error)
{
    // Looks the name up among the clips built so far. Clips are made before controllers and scenes
    // in BuildPlayerData, so order inside "clips" does not matter to the users. With two clips of
    // one name the first is returned.
    if (!value.is_string())
    {
        error = std::string("\"") + key + "\" must name a clip";
        return nullptr;
    }
    const std::string name = value.get<std::string>();
    for (const auto& [clipName, clip] : context.clips)
    {
        if (clipName == name)
            return clip;
    }
    error = std::string("\"") + key + "\" names no described clip: \"" + name + "\"";
    return nullptr;
}

// The setter is a template argument, which lets the table's lambdas stay without captures and so
// convert to the plain function pointer of ComponentField.
template <void (Animation::*Setter)(bool)>
bool ApplyAnimationFlag(Orvix::Component& c, const Json& value, const char* key, std::string& error)
{
    if (!value.is_boolean())
    {
        error = std::string("\"") + key + "\" must be true or false";
        return false;
    }
    (static_cast<Animation&>(c).*Setter)(value.get<bool>());
    return true;
}

template <void (Animation::*Setter)(int)>
bool ApplyAnimationInteger(Orvix::Component& c, const Json& value, const char* key, std::string& error)
{
    // Checks only that the value is a whole number; "wrapMode" and "cullingType" are handed on
    // without a range test.
    if (!value.is_number_integer())
    {
        error = std::string("\"") + key + "\" must be an integer";
        return false;
    }
    (static_cast<Animation&>(c).*Setter)(value.get<int>());
    return true;
}

const ComponentField kAnimationFields[] = {
    {"clips",
     [](Orvix::Component& c, const Json& value, BuildContext& context, std::string& error) {
         if (!value.is_array())
         {
             error = "\"clips\" must be an array of clip names";
             return false;
         }
         // Collected first and set in one go, so an unknown name leaves the component's list as it
         // was.
         std::vector<AnimationClip*> clips;
         for (const Json& name : value)
         {
             AnimationClip* clip = FindDescribedClip(name, context, "clips", error);
             if (clip == nullptr)
                 return false;
             clips.push_back(clip);
         }
         static_cast<Animation&>(c).SetClips(clips);
         return true;
     }},
    {"clip",
     [](Orvix::Component& c, const Json& value, BuildContext& context, std::string& error) {
         AnimationClip* clip = FindDescribedClip(value, context, "clip", error);
         if (clip == nullptr)
             return false;
         // This sets the default clip alone; it does not add the clip to the component's list,
         // which "clips" describes.
         static_cast<Animation&>(c).SetClip(clip);
         return true;
     }},
    {"wrapMode",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyAnimationInteger<&Animation::SetWrapMode>(c, value, "wrapMode", error);
     }},
    {"playAutomatically",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyAnimationFlag<&Animation::SetPlayAutomatically>(c, value, "playAutomatically", error);
     }},
    {"animatePhysics",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyAnimationFlag<&Animation::SetAnimatePhysics>(c, value, "animatePhysics", error);
     }},
    {"cullingType",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyAnimationInteger<&Animation::SetCullingType>(c, value, "cullingType", error);
     }},
};

template <void (Animator::*Setter)(bool)>
bool ApplyAnimatorFlag(Orvix::Component& c, const Json& value, const char* key, std::string& error)
{
    if (!value.is_boolean())
    {
        error = std::string("\"") + key + "\" must be true or false";
        return false;
    }
    (static_cast<Animator&>(c).*Setter)(value.get<bool>());
    return true;
}

// {"controller": a described controller's name, "cullingMode" and
// "updateMode" (0 to 2), and the four flags}.
const ComponentField kAnimatorFields[] = {
    {"controller",
     [](Orvix::Component& c, const Json& value, BuildContext& context, std::string& error)
     {
         if (!value.is_string())
         {
             error = "\"controller\" must name a controller";
             return false;
         }
         // Controllers are compared by the name their objects carry, and the first match is taken.
         // They are made before the scene's objects, so the list is complete when this runs.
         for (AnimatorController* controller : context.controllers)
         {
             if (value.get<std::string>() == controller->GetName())
             {
                 static_cast<Animator&>(c).SetRuntimeController(controller);
                 return true;
             }
         }
         error =
             "\"controller\" names no described controller: \"" + value.get<std::string>() + "\"";
         return false;
     }},
    {"cullingMode",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         // The same 0 to 2 range is tested for "updateMode" below, each with its own message so
         // that the description's author sees which key was meant.
         if (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 2)
         {
             error = "\"cullingMode\" must be 0, 1 or 2";
             return false;
         }
         static_cast<Animator&>(c).SetCullingMode(value.get<int>());
         return true;
     }},
    {"updateMode",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         if (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 2)
         {
             error = "\"updateMode\" must be 0, 1 or 2";
             return false;
         }
         static_cast<Animator&>(c).SetUpdateMode(value.get<int>());
         return true;
     }},
    {"applyRootMotion",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         return ApplyAnimatorFlag<&Animator::SetApplyRootMotion>(c, value, "applyRootMotion",
                                                                 error);
     }},
    {"linearVelocityBlending",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         return ApplyAnimatorFlag<&Animator::SetLinearVelocityBlending>(
             c, value, "linearVelocityBlending", error);
     }},
    {"hasTransformHierarchy",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         return ApplyAnimatorFlag<&Animator::SetHasTransformHierarchy>(
             c, value, "hasTransformHierarchy", error);
     }},
    {"allowConstantClipSamplingOptimization",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         return ApplyAnimatorFlag<&Animator::SetAllowConstantClipSamplingOptimization>(
             c, value, "allowConstantClipSamplingOptimization", error);
     }},
};

// One row per class a description may use. fields may be null when fieldCount is 0: such a
// component can be added but takes no settings, and a key besides "class" is refused.
struct ComponentClass
{
    const char* name;
    const ComponentField* fields;
    std::size_t fieldCount;
};

// "renderMode" (0 overlay, 1 camera, 2 world) and "sortingOrder".
const ComponentField kCanvasFields[] = {
    {"renderMode",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         if (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 2)
         {
             error = "\"renderMode\" must be 0 (overlay), 1 (camera) or 2 (world)";
             return false;
         }
         static_cast<UI::Canvas&>(c).SetRenderMode(value.get<int>());
         return true;
     }},
    {"sortingOrder",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         // Negative orders are allowed; only the type is checked.
         if (!value.is_number_integer())
         {
             error = "\"sortingOrder\" must be an integer";
             return false;
         }
         static_cast<UI::Canvas&>(c).SetSortingOrder(value.get<int>());
         return true;
     }},
};

// Text meshes ------------------------------------------------------------------------

// The font families a described text may use: Debian's font files, by name
// (descriptions never give a path).
struct DescribedFontFile
{
    // Compared with the description and also used as the name of the font and its material. The
    // path is opened, and the package appears in the message when the file is missing.
    const char* family;
    const char* path;
    const char* package;
};
const DescribedFontFile kDescribedFontFiles[] = {
    {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"},
};

// {"family": a family of kDescribedFontFiles, "size": pixels}: a dynamic
// font holding the file's bytes and a material of the built-in
// "Font.shader", both stored with the scene.
TextRenderingPrivate::Font* BuildDescribedFontAsset(const Json& value, BuildContext& context,
                                                    std::vector<Object*>& storedWith,
                                                    std::string& error)
{
    // Stays null for an unknown family, a missing one or a value that is no object, so one message
    // covers the three cases.
    const DescribedFontFile* file = nullptr;
    if (value.is_object() && value.contains("family") && value["family"].is_string())
    {
        for (const DescribedFontFile& candidate : kDescribedFontFiles)
            if (value["family"].get<std::string>() == candidate.family)
                file = &candidate;
    }
    if (file == nullptr)
    {
        error = "\"font\" needs \"family\": \"DejaVu Sans\"";
        return nullptr;
    }
    // 16 when the key is missing. A size that is no number is turned into 0, which the range check
    // below refuses, so it needs no message of its own.
    float size = 16.0f;
    if (value.contains("size"))
        size = value["size"].is_number() ? value["size"].get<float>() : 0.0f;
    if (!(size >= 1.0f && size <= static_cast<float>(TextRenderingPrivate::Font::kMaxFontSize)))
    {
        error = "\"size\" must be 1 to 500 pixels";
        return nullptr;
    }
    std::string bytes;
    if (!ReadWholeFile(bytes, file->path))
    {
        error = std::string("cannot read ") + file->path + " (Debian package " + file->package + ")";
        return nullptr;
    }

    // No glyph texture: the font makes its own when the player loads it
    // (a texture needs a device). The shader is a stand-in of the one the
    // player finds in the resource file.
    auto* shader = static_cast<Shader*>(
        Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    auto* font = static_cast<TextRenderingPrivate::Font*>(Object::CreateByClassID(
        TextRenderingPrivate::Font::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (shader == nullptr || font == nullptr)
    {
        error = "the font could not be made";
        return nullptr;
    }
    context.built->AddRoot(*shader);
    Orvix::Material* material = Orvix::Material::CreateMaterial(shader, 0);
    if (material == nullptr)
    {
        error = "the font material could not be made";
        return nullptr;
    }
    context.built->AddRoot(*material);
    material->SetName(file->family);
    context.builtinReferences.emplace_back(shader->GetInstanceID(),
                                           GetBuiltinResourcePathID(Shader::kClassID, "Font.shader"));

    font->Reset();
    font->SetName(file->family);
    font->m_ConvertCase = TextRenderingPrivate::Font::kDynamicFont;
    // Named before the texture is linked: nothing is rendered here.
    font->SetFontNames({file->family});
    // The font carries the complete file, so the player does not need the font installed.
    font->m_FontData.assign(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
    // The fraction is dropped: 16.9 is stored as 16.
    font->m_FontSize = static_cast<std::int32_t>(size);
    font->m_DefaultMaterial = material;
    context.built->AddRoot(*font);
    // The material is read before the font that points it at its texture.
    storedWith.push_back(material);
    storedWith.push_back(font);
    return font;
}

// A scene's "bitmapFonts": [font description, ...] (BitmapFontBuilder.h),
// each a baked font with its texture and a material of the built-in
// "Font.shader", stored in the scene's shared assets file; script fields
// name one by {"bitmapFont": "name"}.
bool BuildSceneBitmapFonts(const Json& description, BuildContext& context, std::string& error)
{
    const Json fonts = description.value("bitmapFonts", Json::array());
    if (!fonts.is_array())
    {
        error = "\"bitmapFonts\" must be an array of bitmap font descriptions";
        return false;
    }
    for (const Json& font : fonts)
    {
        auto* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        if (shader == nullptr)
        {
            error = "the bitmap font's shader could not be made";
            return false;
        }
        context.built->AddRoot(*shader);
        context.builtinReferences.emplace_back(shader->GetInstanceID(),
                                               GetBuiltinResourcePathID(Shader::kClassID, "Font.shader"));
        BuiltBitmapFont built;
        if (!BuildBitmapFont(font, shader, built, error))
            return false;
        // BuildBitmapFont has just handed the three objects over, so they are registered at once,
        // before the duplicate check below can leave the function.
        context.built->AddRoot(*built.texture);
        context.built->AddRoot(*built.material);
        context.built->AddRoot(*built.font);
        const std::string name = built.font->GetName();
        // A later scene has its own context and so may use the same name again; the check covers
        // one scene.
        for (const auto& [known, knownFont] : context.bitmapFonts)
        {
            if (known == name)
            {
                error = "two bitmap fonts are named \"" + name + "\"";
                return false;
            }
        }
        context.bitmapFonts.emplace_back(name, built.font);
        // Read in this order: the material after its texture, the font last.
        context.bitmapFontAssets.push_back(built.texture);
        context.bitmapFontAssets.push_back(built.material);
        context.bitmapFontAssets.push_back(built.font);
    }
    return true;
}

// The name is compared with the fonts of this scene's context. A value that is not a text becomes
// an empty name; BuildBitmapFont refuses empty names, so it finds nothing.
TextRenderingPrivate::Font* FindSceneBitmapFont(const Json& value, const BuildContext& context,
                                                std::string& error)
{
    const std::string name = value.is_string() ? value.get<std::string>() : std::string();
    for (const auto& [known, font] : context.bitmapFonts)
    {
        if (known == name)
            return font;
    }
    error = "no bitmap font named " + value.dump() + " is described in this scene's \"bitmapFonts\"";
    return nullptr;
}

// The described font on a TextMesh, whose MeshRenderer draws with the
// font's material.
bool BuildDescribedFont(TextRenderingPrivate::TextMesh& textMesh, const Json& value,
                        BuildContext& context, std::string& error)
{
    TextRenderingPrivate::Font* font =
        BuildDescribedFontAsset(value, context, context.assets, error);
    if (font == nullptr)
        return false;
    textMesh.m_Font = font;
    // The renderer is looked up at this moment. When the object has none yet, the font is still
    // set and only the material is left out, so a MeshRenderer belongs before the TextMesh in
    // "components".
    if (auto* renderer = static_cast<MeshRenderer*>(
            textMesh.GetGameObjectPtr()->QueryComponentExactClassID(MeshRenderer::kClassID)))
    {
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(font->m_DefaultMaterial.GetInstanceID(), 0);
    }
    return true;
}

// Field readers the text components share.
bool ReadTextField(const Json& value, std::string& text, std::string& error)
{
    // Writes straight into the component's field, which is why the callers pass a member by
    // reference. The same holds for the anchor and colour readers.
    if (!value.is_string())
    {
        error = "\"text\" must be a text";
        return false;
    }
    text = value.get<std::string>();
    return true;
}

bool ReadAnchorField(const Json& value, std::int16_t& anchor, std::string& error)
{
    // Nine positions, 0 to 8. The range is checked before the value is narrowed to 16 bits.
    if (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 8)
    {
        error = "\"anchor\" must be 0 to 8";
        return false;
    }
    anchor = static_cast<std::int16_t>(value.get<int>());
    return true;
}

bool ReadColor32Field(const Json& value, ColorRGBA32& colour, std::string& error)
{
    // Needs all four numbers; the white start values only matter until ReadNumbers fills them. The
    // result is rounded to bytes.
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (!ReadNumbers(value, "color", rgba, 4, error))
        return false;
    colour = ConvertColorToRGBA32(ColorRGBAf(rgba[0], rgba[1], rgba[2], rgba[3]));
    return true;
}

// Saves the long cast in the table below. It is valid only for components created under the class
// name "TextMesh".
TextRenderingPrivate::TextMesh& AsTextMesh(Orvix::Component& c)
{
    return static_cast<TextRenderingPrivate::TextMesh&>(c);
}

const ComponentField kTextMeshFields[] = {
    {"text", [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     { return ReadTextField(value, AsTextMesh(c).m_Text, error); }},
    {"font", [](Orvix::Component& c, const Json& value, BuildContext& context, std::string& error)
     { return BuildDescribedFont(AsTextMesh(c), value, context, error); }},
    {"characterSize",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         if (!value.is_number())
         {
             error = "\"characterSize\" must be a number";
             return false;
         }
         // Neither zero nor negative sizes are refused here, unlike the lengths of colliders.
         AsTextMesh(c).m_CharacterSize = value.get<float>();
         return true;
     }},
    {"anchor", [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     { return ReadAnchorField(value, AsTextMesh(c).m_Anchor, error); }},
    {"alignment",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         if (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 2)
         {
             error = "\"alignment\" must be 0 (left), 1 (centre) or 2 (right)";
             return false;
         }
         AsTextMesh(c).m_Alignment = static_cast<std::int16_t>(value.get<int>());
         return true;
     }},
    {"color", [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     { return ReadColor32Field(value, AsTextMesh(c).m_Color, error); }},
};

TextRenderingPrivate::GUIText& AsGUIText(Orvix::Component& c)
{
    return static_cast<TextRenderingPrivate::GUIText&>(c);
}

// Screen-space text: placed by its transform's x and y (0 to 1 of the
// screen) and drawn by the camera's GUILayer in the default font, or in a
// described one ({"font": {"family", "size"}}, stored with the scene).
const ComponentField kGUITextFields[] = {
    {"text", [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     { return ReadTextField(value, AsGUIText(c).m_Text, error); }},
    {"font",
     [](Orvix::Component& c, const Json& value, BuildContext& context, std::string& error)
     {
         // The font and its material go to context.assets, so they are stored behind the game
         // objects with the other component assets.
         TextRenderingPrivate::Font* font =
             BuildDescribedFontAsset(value, context, context.assets, error);
         if (font == nullptr)
             return false;
         AsGUIText(c).m_Font = font;
         return true;
     }},
    {"fontSize",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         // 0 is allowed here, while a described font's own size starts at 1.
         if (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 500)
         {
             error = "\"fontSize\" must be 0 to 500";
             return false;
         }
         AsGUIText(c).m_FontSize = value.get<int>();
         return true;
     }},
    {"anchor", [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     { return ReadAnchorField(value, AsGUIText(c).m_Anchor, error); }},
    {"pixelOffset",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         float xy[2];
         if (!ReadNumbers(value, "pixelOffset", xy, 2, error))
             return false;
         AsGUIText(c).m_PixelOffset = Vector2f(xy[0], xy[1]);
         return true;
     }},
    {"color", [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     { return ReadColor32Field(value, AsGUIText(c).m_Color, error); }},
};

// A screen-space picture: its transform's x and y (0 to 1 of the screen)
// plus the pixel inset place it.
const ComponentField kGUITextureFields[] = {
    {"texture",
     [](Orvix::Component& c, const Json& value, BuildContext& context, std::string& error) {
         // Goes through the shared texture cache, so a picture that is also used by a material or
         // another GUITexture is stored once.
         Texture2D* texture = BuildDescribedTexture(value, context, error);
         if (texture == nullptr)
             return false;
         static_cast<GUITexture&>(c).SetTexture(texture);
         return true;
     }},
    {"color",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         float rgba[4];
         if (!ReadNumbers(value, "color", rgba, 4, error))
             return false;
         static_cast<GUITexture&>(c).SetColor(ColorRGBAf(rgba[0], rgba[1], rgba[2], rgba[3]));
         return true;
     }},
    {"pixelInset",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error) {
         float rect[4];
         if (!ReadNumbers(value, "pixelInset", rect, 4, error))
             return false;
         static_cast<GUITexture&>(c).SetPixelInset(Rectf(rect[0], rect[1], rect[2], rect[3]));
         return true;
     }},
};

const ComponentField kLineRendererFields[] = {
    {"material",
     [](Orvix::Component& c, const Json& value, BuildContext& context, std::string& error)
     {
         // Takes the same description as a mesh renderer's material, including reuse by "name".
         Orvix::Material* material = BuildDescribedMaterial(value, context, context.assets, error);
         if (material == nullptr)
             return false;
         LineRenderer& line = static_cast<LineRenderer&>(c);
         line.SetMaterialCount(1);
         line.SetMaterialAt(material->GetInstanceID(), 0);
         return true;
     }},
    {"positions",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         // [[x, y, z], ...]: the points in order, at least two.
         if (!value.is_array() || value.size() < 2)
         {
             error = "\"positions\" needs two or more [x, y, z] points";
             return false;
         }
         LineRenderer& line = static_cast<LineRenderer&>(c);
         // The number of points is set first, so that each index used by SetPosition below exists.
         line.SetVertexCount(static_cast<int>(value.size()));
         for (std::size_t i = 0; i < value.size(); ++i)
         {
             float xyz[3];
             if (!ReadNumbers(value[i], "positions", xyz, 3, error))
                 return false;
             line.SetPosition(static_cast<int>(i), Vector3f(xyz[0], xyz[1], xyz[2]));
         }
         return true;
     }},
    {"width",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         // [start, end] in units.
         float widths[2];
         if (!ReadNumbers(value, "width", widths, 2, error))
             return false;
         static_cast<LineRenderer&>(c).SetWidth(widths[0], widths[1]);
         // The start and end widths are passed on as they are, without a check of their sign.
         return true;
     }},
    {"useWorldSpace",
     [](Orvix::Component& c, const Json& value, BuildContext&, std::string& error)
     {
         if (!value.is_boolean())
         {
             error = "\"useWorldSpace\" must be a boolean";
             return false;
         }
         static_cast<LineRenderer&>(c).SetUseWorldSpace(value.get<bool>());
         return true;
     }},
};

// Links class names to their field tables. To support another class, write its table above and add
// a row; AddDescribedComponent finds it by name. MonoBehaviour is absent because it is handled
// before this table is searched.
const ComponentClass kComponentClasses[] = {
    {"Canvas", kCanvasFields, std::size(kCanvasFields)},
    {"Camera", kCameraFields, std::size(kCameraFields)},
    {"MeshFilter", kMeshFilterFields, std::size(kMeshFilterFields)},
    {"MeshRenderer", kMeshRendererFields, std::size(kMeshRendererFields)},
    {"LineRenderer", kLineRendererFields, std::size(kLineRendererFields)},
    {"Light", kLightFields, std::size(kLightFields)},
    {"ParticleSystem", kParticleSystemFields, std::size(kParticleSystemFields)},
    {"AudioSource", kAudioSourceFields, std::size(kAudioSourceFields)},
    {"AudioListener", nullptr, 0},
    {"BoxCollider", kBoxColliderFields, std::size(kBoxColliderFields)},
    {"SphereCollider", kSphereColliderFields, std::size(kSphereColliderFields)},
    {"CapsuleCollider", kCapsuleColliderFields, std::size(kCapsuleColliderFields)},
    {"CharacterController", kCharacterControllerFields, std::size(kCharacterControllerFields)},
    {"Rigidbody", kRigidbodyFields, std::size(kRigidbodyFields)},
    {"SpringJoint", kSpringJointFields, std::size(kSpringJointFields)},
    {"BoxCollider2D", kBoxCollider2DFields, std::size(kBoxCollider2DFields)},
    {"Rigidbody2D", kRigidbody2DFields, std::size(kRigidbody2DFields)},
    {"ParticleSystemRenderer", kParticleSystemRendererFields,
     std::size(kParticleSystemRendererFields)},
    {"Animation", kAnimationFields, std::size(kAnimationFields)},
    {"Animator", kAnimatorFields, std::size(kAnimatorFields)},
    {"TextMesh", kTextMeshFields, std::size(kTextMeshFields)},
    {"GUIText", kGUITextFields, std::size(kGUITextFields)},
    {"GUITexture", kGUITextureFields, std::size(kGUITextureFields)},
    {"GUILayer", nullptr, 0},
    {"CanvasRenderer", nullptr, 0},
    {"CanvasGroup", nullptr, 0},
};

// Script components ------------------------------------------------------------------

// The script runtime and the built MonoManager (its assemblies looked up), so
// script classes resolve as the player resolves them. Once per build.
bool PrepareScripting(BuildContext& context, std::string& error)
{
    // Called for each script component but does its work once per context. A failure leaves
    // scriptingReady false.
    if (context.scriptingReady)
        return true;
    // Script components run their constructors here, and those that make
    // engine values (a layout group's padding) call their bindings.
    RegisterScriptBindings();
    // The runtime belongs to the process, not to the build, so a second build finds it running and
    // skips the start.
    if (!ScriptRuntimeIsStarted())
    {
        const char* const arguments[] = {""};
        if (!InitializeScriptingRuntime("", "", 1, arguments))
        {
            error = "the script runtime could not start";
            return false;
        }
    }
    // The class lookup in AddScriptComponent goes through this manager, so without it a script
    // name could not be resolved.
    if (context.monoManager == nullptr)
    {
        error = "script components need \"MonoManager\" among the managers";
        return false;
    }
    // Registered before OnAfterLoad, so that the manager is the global one while it looks up its
    // assemblies.
    SetGlobalManager(kManagerMonoManager, context.monoManager);
    context.monoManager->OnAfterLoad(kAfterLoadDefault);
    context.scriptingReady = true;
    return true;
}

bool ApplyScriptValue(char* address, ScriptingTypePtr type, const std::string& name,
                      const Json& value, BuildContext& context, std::string& error);

// A value type whose fields are all floats (vectors, Rect, Color), from an
// array of as many numbers.
bool ApplyFloatRecord(char* address, ScriptingClassPtr klass, const Json& value)
{
    // Returns false for a mismatch without setting an error; ApplyScriptValue then goes on to its
    // other cases and ends with a general message.
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ScriptingClassGetFields(klass, fields);
    if (!value.is_array() || value.size() != fields.size() || fields.empty())
        return false;
    // All fields are checked before the first is written, so a record with one wrong number keeps
    // its old values. A struct of three floats takes exactly three numbers, in the order the
    // fields are listed.
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        if (ScriptingTypeGetTypeEnum(ScriptingFieldGetType(fields[i])) != kScriptingTypeR4 ||
            !value[i].is_number())
            return false;
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        const float number = value[i].get<float>();
        // A value type's field offsets count the object header it lacks.
        std::memcpy(address + ScriptingFieldGetOffset(fields[i]) - kScriptObjectHeaderSize, &number,
                    sizeof(number));
    }
    return true;
}

// A serializable value record from an object of its fields, each by name.
bool ApplyValueRecord(char* address, ScriptingClassPtr klass, const std::string& name,
                      const Json& value, BuildContext& context, std::string& error)
{
    // Only the fields that the description names are written; the others keep what the constructor
    // or the array gave them.
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        ScriptingFieldPtr field = ScriptingClassGetField(klass, it.key().c_str());
        if (field == nullptr)
        {
            error = "the script field \"" + name + "\" has no field \"" + it.key() + "\"";
            return false;
        }
        // The record may itself contain records, arrays or references: the call goes back to
        // ApplyScriptValue with a longer name, so a message reads like "items[2].size". Each level
        // subtracts the header once.
        if (!ApplyScriptValue(address + ScriptingFieldGetOffset(field) - kScriptObjectHeaderSize,
                              ScriptingFieldGetType(field), name + "." + it.key(), it.value(),
                              context, error))
            return false;
    }
    return true;
}

template <class Key>
bool ReadCurveKeys(const Json& description, std::size_t count, std::vector<Key>& keys,
                   std::string& error);

// {"keys": [...]} (as an animation clip's float curves) into the field's
// curve handle, made when the field holds none.
bool ApplyAnimationCurve(char* address, ScriptingClassPtr klass, const std::string& name,
                         const Json& value, std::string& error)
{
    // Uses the key reader of the animation clips with one number per value, so the keys arrive
    // sorted by time and slopes default to 0.
    std::vector<Keyframe> keys;
    if (!ReadCurveKeys(value, 1, keys, error))
    {
        error = "the script field \"" + name + "\": " + error;
        return false;
    }
    AnimationCurve curve;
    curve.AssignKeys(keys.data(), keys.size());
    // The address is the field that holds the curve object, not the curve itself, so a missing
    // curve can be made and stored in it.
    EngineValueToManaged(klass, curve, reinterpret_cast<ScriptingObjectPtr*>(address));
    return true;
}

// {"left", "right", "top", "bottom"} (each optional, 0 by default) into the
// field's offset handle, made when the field holds none.
bool ApplyRectOffset(char* address, ScriptingClassPtr klass, const std::string& name,
                     const Json& value, std::string& error)
{
    // Edges that are not described go in as this object's initial values, so the field's previous
    // offsets are replaced as a whole and not merged.
    RectOffset offset;
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        // Maps the key to the member it sets; null stands for an unknown key and is refused before
        // the pointer is used.
        std::int32_t* edge = it.key() == "left"     ? &offset.m_Left
                             : it.key() == "right"  ? &offset.m_Right
                             : it.key() == "top"    ? &offset.m_Top
                             : it.key() == "bottom" ? &offset.m_Bottom
                                                    : nullptr;
        if (edge == nullptr)
        {
            error = "the script field \"" + name + "\" has no field \"" + it.key() + "\"";
            return false;
        }
        if (!it.value().is_number_integer())
        {
            error = "the script field \"" + name + "." + it.key() + "\" does not take that value";
            return false;
        }
        *edge = it.value().get<std::int32_t>();
    }
    EngineValueToManaged(klass, offset, reinterpret_cast<ScriptingObjectPtr*>(address));
    return true;
}

// The object's managed wrapper into a field of the class, when the wrapper
// is one.
bool StoreWrapperIfItFits(char* address, Object& object, ScriptingClassPtr klass)
{
    // Writes only when the wrapper's class is the field's class or derived from it, so a field
    // never receives an object of a foreign type. False leaves the memory as it was, which lets
    // callers try another object.
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&object);
    if (wrapper == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
        return false;
    std::memcpy(address, &wrapper, sizeof(wrapper));
    return true;
}

// OrvixEngine.Object or a class derived from it: held by reference, never
// made by a description.
bool IsEngineObjectClass(ScriptingClassPtr klass)
{
    // Walks up the parents, because a field may be declared with a class far below Object. Used to
    // keep engine objects from being constructed like plain records.
    for (ScriptingClassPtr c = klass; c != nullptr; c = ScriptingClassGetParent(c))
    {
        if (std::strcmp(ScriptingClassGetNamespace(c), "OrvixEngine") == 0 &&
            std::strcmp(ScriptingClassGetName(c), "Object") == 0)
            return true;
    }
    return false;
}

// A new array of the element class holding the described values, each given
// as a field of that class would be; a record element is made (its
// constructor run) before its fields are given. Null with the error set.
ScriptingArrayPtr BuildDescribedArray(ScriptingClassPtr elementClass, const std::string& name,
                                      const Json& value, BuildContext& context, std::string& error)
{
    // The size of one slot. A size that is not positive means that the element type cannot be laid
    // out here, and it is refused together with a failed allocation.
    const std::int32_t elementSize = ScriptingClassValueSize(elementClass);
    ScriptingArrayPtr array =
        elementSize > 0 ? ScriptingArrayNew(elementClass, static_cast<std::int32_t>(value.size()))
                        : nullptr;
    if (array == nullptr)
    {
        error = "the script field \"" + name + "\" has a type descriptions cannot give";
        return nullptr;
    }
    // Records are classes marked serializable that are not engine objects. Their slots start as
    // null references, so an instance has to be made before its fields can be written; value types
    // live in the slot itself.
    const bool records =
        !ScriptingClassIsValueType(elementClass) &&
        (ScriptingClassGetFlags(elementClass) & kScriptingTypeAttrSerializable) != 0 &&
        !IsEngineObjectClass(elementClass);
    ScriptingTypePtr elementType = ScriptingClassGetType(elementClass);
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        char* slot = static_cast<char*>(ScriptingArrayElementAddress(
            array, static_cast<std::int32_t>(i), static_cast<std::size_t>(elementSize)));
        // The element name, such as "points[3]", is carried into messages and into references that
        // wait for their object.
        const std::string elementName = name + "[" + std::to_string(i) + "]";
        if (records && value[i].is_object())
        {
            ScriptingObjectPtr record = ScriptingObjectNew(elementClass);
            if (record == nullptr)
            {
                error = "the script field \"" + elementName + "\" could not be made";
                return nullptr;
            }
            ScriptingRunDefaultConstructor(record);
            // Stored in the slot before its fields are applied. ApplyScriptValue then finds it
            // there and fills it instead of making another.
            std::memcpy(slot, &record, sizeof(record));
        }
        if (!ApplyScriptValue(slot, elementType, elementName, value[i], context, error))
            return nullptr;
    }
    return array;
}

// {"ref": "Parent/Child"} or {"prefab": "Name/Child"}, each with an optional
// "component": the field takes the described object (or one of its
// components) once every object is built. False when the value is not one.
bool DeferDescribedReference(char* address, ScriptingClassPtr klass, const std::string& name,
                             const Json& value, BuildContext& context, std::string& error)
{
    const bool prefab = value.contains("prefab");
    const Json& path = prefab ? value["prefab"] : value["ref"];
    const bool component = value.contains("component");
    // The count has to match exactly. An object with both "ref" and "prefab" has two keys but no
    // "component", so one key was expected and it is refused.
    if (value.size() != (component ? 2u : 1u) || !path.is_string() ||
        (component && !value["component"].is_string()))
    {
        error = "the script field \"" + name + "\" takes {\"" + (prefab ? "prefab" : "ref") +
                "\": a path} with an optional \"component\" class";
        return false;
    }
    // Only notes what is needed later; the path is not checked here, since the object it names may
    // not have been built. ResolveDescribedReferences does the lookup at the end of the list.
    BuildContext::PendingReference reference;
    reference.address = address;
    reference.klass = klass;
    // Copied from the context because owner and behaviour change with the next script component.
    reference.owner = context.owner;
    reference.field = name;
    reference.prefab = prefab;
    reference.path = path.get<std::string>();
    reference.component = component ? value["component"].get<std::string>() : std::string();
    reference.behaviour = context.behaviour;
    context.pendingReferences.push_back(std::move(reference));
    return true;
}

// {"shader": a readable shader source beside the description}: built
// through the shader builder (includes from the Include folder beside the
// source's Shaders folder) into one shader asset per file, stored with the
// scene and named after its path below that folder.
Shader* BuildSourceShader(const Json& value, BuildContext& context, std::string& error)
{
    if (!value.is_string() || value.get<std::string>().empty())
    {
        error = "\"shader\" needs a shader source file";
        return nullptr;
    }
    const std::string name = value.get<std::string>();
    const std::string path =
        name.front() == '/' || context.descriptionFolder.empty() ? name : context.descriptionFolder + "/" + name;
    // One shader per path and context. Materials and script fields that name the same file share
    // it, while the prefix of the path matters: two spellings of one file count as two.
    for (const auto& [knownPath, shader] : context.sourceShaders)
    {
        if (knownPath == path)
            return shader;
    }
    // The last "Shaders/" in the path decides, and its 8 characters are kept:
    // "Art/Shaders/UI/Glow.shader" looks for includes in "Art/Shaders/Include". Without that
    // folder in the path the include folder is empty.
    const std::size_t shaders = path.rfind("Shaders/");
    const std::string includeFolder = shaders == std::string::npos ? std::string() : path.substr(0, shaders + 8) + "Include";
    ShaderBuildResult built;
    if (!BuildShaderFile(path, includeFolder, built, error))
        return nullptr;
    Shader* shader = static_cast<Shader*>(
        Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    context.built->AddRoot(*shader);
    shader->SetName(ShaderNameFromSourcePath(path).c_str());
    // Stored as text: parsing needs the player's graphics device.
    shader->TextAsset::SetScriptText(built.glintform, 0);
    context.shaders.push_back(shader);
    context.sourceShaders.emplace_back(path, shader);
    return shader;
}

// Writes one described value at the address, by the field's type: float,
// int, bool, string, an enumeration (by number), a value type of floats (an
// array of numbers), a serializable value record (an object of its
// fields), a RectOffset ({"left", "right", "top", "bottom"}), an
// AnimationCurve ({"keys": [{"time", "value", "inSlope", "outSlope"}, ...]}),
// {"material": {...}} for a field that takes a material,
// {"texture": {"png": path}} for one that takes a texture, {"sprite": {...}}
// for a sprite, {"font": {"family", "size"}} for a font, {"clip": {...}} for
// an audio clip, {"ref": path} / {"prefab": name} (each with an optional
// "component") for a described object, a serializable record class (an
// object of its fields), or an array or List of any of these (a JSON array).
bool ApplyScriptValue(char* address, ScriptingTypePtr type, const std::string& name,
                      const Json& value, BuildContext& context, std::string& error)
{
    // The type declared by the script decides how the JSON is read. A case that returns has either
    // written the value or set its own error; one that breaks ends in the common "does not take
    // that value" message below the switch.
    switch (ScriptingTypeGetTypeEnum(type))
    {
    case kScriptingTypeR4:
        // Whole numbers are accepted for a float field, so 1 and 1.0 mean the same.
        if (value.is_number())
        {
            const float number = value.get<float>();
            std::memcpy(address, &number, sizeof(number));
            return true;
        }
        break;
    case kScriptingTypeI4:
        // A number past the field's range is refused, not wrapped.
        if (value.is_number_integer() && value.get<std::int64_t>() >= INT32_MIN &&
            value.get<std::int64_t>() <= INT32_MAX)
        {
            const std::int32_t number = value.get<std::int32_t>();
            std::memcpy(address, &number, sizeof(number));
            return true;
        }
        break;
    case kScriptingTypeBoolean:
        if (value.is_boolean())
        {
            *reinterpret_cast<bool*>(address) = value.get<bool>();
            return true;
        }
        break;
    case kScriptingTypeString:
        if (value.is_string())
        {
            // A new managed text is made and its reference stored, not its characters.
            ScriptingStringPtr text = ScriptingStringNew(value.get<std::string>().c_str());
            std::memcpy(address, &text, sizeof(text));
            return true;
        }
        break;
    case kScriptingTypeValueType:
    {
        ScriptingClassPtr klass = ScriptingClassFromType(type);
        // A base type is present only for enumerations. Those based on a 32-bit integer take a
        // number; others break off to the common error.
        if (ScriptingTypePtr underlying = ScriptingClassGetEnumBaseType(klass))
        {
            if (ScriptingTypeGetTypeEnum(underlying) == kScriptingTypeI4 &&
                value.is_number_integer())
            {
                const std::int32_t number = value.get<std::int32_t>();
                std::memcpy(address, &number, sizeof(number));
                return true;
            }
            break;
        }
        // Tried first for arrays, so a vector can be given as [x, y, z]. When the shape does not
        // match, the checks below still run.
        if (value.is_array() && ApplyFloatRecord(address, klass, value))
            return true;
        // A layer mask by number: its bits, 0xFFFFFFFF (or -1) for every layer.
        if (std::strcmp(ScriptingClassGetNamespace(klass), "OrvixEngine") == 0 &&
            std::strcmp(ScriptingClassGetName(klass), "LayerMask") == 0)
        {
            if (!value.is_number_integer() || value.get<std::int64_t>() < INT32_MIN ||
                value.get<std::int64_t>() > static_cast<std::int64_t>(UINT32_MAX))
                break;
            // Both spellings of a full mask end in the same bits: -1 and 4294967295 each become
            // 0xFFFFFFFF when reduced to 32 bits.
            const auto bits = static_cast<std::uint32_t>(value.get<std::int64_t>());
            std::memcpy(address, &bits, sizeof(bits));
            return true;
        }
        if (value.is_object())
        {
            // A type that is not marked serializable would not be stored with the component, so
            // filling it would have no effect on the file; it is refused instead.
            if ((ScriptingClassGetFlags(klass) & kScriptingTypeAttrSerializable) == 0)
            {
                error = "the script field \"" + name + "\" has a type descriptions cannot give";
                return false;
            }
            return ApplyValueRecord(address, klass, name, value, context, error);
        }
        break;
    }
    case kScriptingTypeClass:
    {
        ScriptingClassPtr klass = ScriptingClassFromType(type);
        // The branches for classes go from special to general: engine types with their own JSON
        // form, then references, then records, then materials. A new form belongs before the
        // record branch, which otherwise takes any object for a record's fields.
        if (value.is_object() &&
            std::strcmp(ScriptingClassGetNamespace(klass), "OrvixEngine") == 0 &&
            std::strcmp(ScriptingClassGetName(klass), "RectOffset") == 0 &&
            !value.contains("material"))
            return ApplyRectOffset(address, klass, name, value, error);
        if (value.is_object() && value.contains("keys") &&
            std::strcmp(ScriptingClassGetNamespace(klass), "OrvixEngine") == 0 &&
            std::strcmp(ScriptingClassGetName(klass), "AnimationCurve") == 0)
            return ApplyAnimationCurve(address, klass, name, value, error);
        // Only a field that can hold a 2D texture takes one.
        const bool takesTexture =
            std::strcmp(ScriptingClassGetNamespace(klass), "OrvixEngine") == 0 &&
            (std::strcmp(ScriptingClassGetName(klass), "Texture") == 0 ||
             std::strcmp(ScriptingClassGetName(klass), "Texture2D") == 0);
        // "texture" has to be the only key. Sampling settings go inside its value, where
        // BuildDescribedTexture reads them.
        if (takesTexture && value.is_object() && value.size() == 1 && value.contains("texture"))
        {
            Texture2D* texture = BuildDescribedTexture(value["texture"], context, error);
            if (texture == nullptr)
                return false;
            // When the wrapper does not fit the field, control falls through the remaining
            // branches to the common error. The branches below are built the same way.
            if (StoreWrapperIfItFits(address, *texture, klass))
                return true;
        }
        const bool engineClass = std::strcmp(ScriptingClassGetNamespace(klass), "OrvixEngine") == 0;
        if (engineClass && std::strcmp(ScriptingClassGetName(klass), "TextAsset") == 0 &&
            value.is_object() && value.size() == 1 && value.contains("textAsset"))
        {
            TextAsset* text = BuildDescribedTextAsset(value["textAsset"], context, error);
            if (text == nullptr)
            {
                error = "script field \"" + name + "\": " + error;
                return false;
            }
            // Stored before the game objects, as the other assets script
            // fields name.
            context.fieldAssets.push_back(text);
            if (StoreWrapperIfItFits(address, *text, klass))
                return true;
        }
        if (engineClass && std::strcmp(ScriptingClassGetName(klass), "Shader") == 0 && value.is_object() &&
            value.size() == 1 && value.contains("shader"))
        {
            // BuildSourceShader files the shader in context.shaders itself, so nothing is added to
            // fieldAssets here.
            Shader* shader = BuildSourceShader(value["shader"], context, error);
            if (shader == nullptr)
            {
                error = "script field \"" + name + "\": " + error;
                return false;
            }
            if (StoreWrapperIfItFits(address, *shader, klass))
                return true;
        }
        if (engineClass && std::strcmp(ScriptingClassGetName(klass), "Sprite") == 0 &&
            value.is_object() && value.size() == 1 && value.contains("sprite"))
        {
            // The sprite is filed in fieldAssets by BuildDescribedSprite, ahead of the game
            // objects, so the component finds it when it loads.
            Sprite* sprite = BuildDescribedSprite(value["sprite"], context, error);
            if (sprite == nullptr)
                return false;
            if (StoreWrapperIfItFits(address, *sprite, klass))
                return true;
        }
        if (engineClass && std::strcmp(ScriptingClassGetName(klass), "Font") == 0 &&
            value.is_object() && value.size() == 1 && value.contains("bitmapFont"))
        {
            // The font already exists and is stored in the shared assets file; the field only
            // receives a reference to it.
            TextRenderingPrivate::Font* font = FindSceneBitmapFont(value["bitmapFont"], context, error);
            if (font == nullptr)
            {
                error = "script field \"" + name + "\": " + error;
                return false;
            }
            if (StoreWrapperIfItFits(address, *font, klass))
                return true;
        }
        if (engineClass && std::strcmp(ScriptingClassGetName(klass), "Font") == 0 &&
            value.is_object() && value.size() == 1 && value.contains("font"))
        {
            // A bundle stores its assets after its objects (and loads them
            // through its preload table); a player's scene before them.
            TextRenderingPrivate::Font* font = BuildDescribedFontAsset(
                value["font"], context,
                context.storesTextures ? context.fieldAssets : context.assets, error);
            if (font == nullptr)
                return false;
            if (StoreWrapperIfItFits(address, *font, klass))
                return true;
        }
        // A record's own fields may be named "ref" or "prefab".
        const bool record = (ScriptingClassGetFlags(klass) & kScriptingTypeAttrSerializable) != 0 &&
                            !IsEngineObjectClass(klass);
        // Engine objects and classes that are not serializable come here, and the write waits
        // until the list is complete. True means noted, not resolved: a wrong path is reported
        // later.
        if (!record && value.is_object() && (value.contains("ref") || value.contains("prefab")))
            return DeferDescribedReference(address, klass, name, value, context, error);
        if (engineClass && std::strcmp(ScriptingClassGetName(klass), "AudioClip") == 0 &&
            value.is_object() && value.size() == 1 && value.contains("clip"))
        {
            // The list that is passed decides both where the clip is stored and with which earlier
            // clips it can be shared.
            AudioClip* clip = BuildAudioClip(
                value["clip"], context,
                context.storesTextures ? context.fieldAssets : context.assets, error);
            if (clip == nullptr)
                return false;
            if (StoreWrapperIfItFits(address, *clip, klass))
                return true;
        }
        // A serializable record class the instance already holds (its
        // constructor made it), or a new one: an object of its fields.
        ScriptingObjectPtr held = nullptr;
        // Reads the reference the field holds at present. A script's constructor has often made
        // the record already, and its other values should stay.
        std::memcpy(&held, address, sizeof(held));
        if (value.is_object() && !value.contains("material") && held == nullptr && record)
        {
            held = ScriptingObjectNew(klass);
            if (held == nullptr)
            {
                error = "the script field \"" + name + "\" could not be made";
                return false;
            }
            // The constructor runs before the record is stored and filled, so fields the
            // description leaves out have the script's own defaults.
            ScriptingRunDefaultConstructor(held);
            std::memcpy(address, &held, sizeof(held));
        }
        // The record is a reference type, so its data starts behind the object header. Adding the
        // header size here cancels the one that ApplyValueRecord subtracts: start + header +
        // offset - header is the field's place in the object.
        if (value.is_object() && !value.contains("material") && held != nullptr &&
            (ScriptingClassGetFlags(klass) & kScriptingTypeAttrSerializable) != 0)
            return ApplyValueRecord(reinterpret_cast<char*>(held) + kScriptObjectHeaderSize,
                                    ScriptingObjectGetClass(held), name, value, context, error);
        if (value.is_object() && value.size() == 1 && value.contains("material"))
        {
            // Stored before the game objects, as the other field assets.
            Orvix::Material* material = BuildDescribedMaterial(
                value["material"], context,
                context.storesTextures ? context.fieldAssets : context.assets, error);
            if (material == nullptr)
                return false;
            // This also works for a field declared as a base class of Material, because the fit is
            // tested against the declared class.
            if (StoreWrapperIfItFits(address, *material, klass))
                return true;
        }
        break;
    }
    case kScriptingTypeSzArray:
        if (value.is_array())
        {
            // The array is complete before the field receives it, so a bad element leaves the old
            // array in place.
            ScriptingArrayPtr array = BuildDescribedArray(ScriptingTypeGetClassOrElementClass(type),
                                                          name, value, context, error);
            if (array == nullptr)
                return false;
            std::memcpy(address, &array, sizeof(array));
            return true;
        }
        break;
    case kScriptingTypeGenericInst:
    {
        ScriptingClassPtr listClass = ScriptingClassFromType(type);
        // List is the one generic class that is supported. The type is refused even when the value
        // given would have been acceptable.
        if (!ScriptingClassIsGenericList(listClass))
        {
            error = "the script field \"" + name + "\" has a type descriptions cannot give";
            return false;
        }
        if (!value.is_array())
            break;
        ScriptingObjectPtr list = ScriptingObjectNew(listClass);
        ScriptingListFields fields;
        if (list == nullptr)
        {
            error = "the script field \"" + name + "\" could not be made";
            return false;
        }
        // The constructor sets up the list's own fields, which are then found through
        // ScriptingListGetFields and replaced.
        ScriptingRunDefaultConstructor(list);
        std::memcpy(address, &list, sizeof(list));
        if (!ScriptingListGetFields(list, fields))
        {
            error = "the script field \"" + name + "\" has a type descriptions cannot give";
            return false;
        }
        ScriptingArrayPtr items =
            BuildDescribedArray(fields.elementClass, name, value, context, error);
        // The element array and the count are two separate fields of the list and have to agree;
        // the array is made with exactly as many slots as there are values.
        if (items == nullptr)
            return false;
        *fields.items = items;
        *fields.size = static_cast<std::int32_t>(value.size());
        return true;
    }
    default:
        error = "the script field \"" + name + "\" has a type descriptions cannot give";
        return false;
    }
    // Reached from each case that broke off: the type is supported, but not with this kind of
    // value or a number outside its range.
    error = "the script field \"" + name + "\" does not take that value";
    return false;
}

// Writes one described value into the instance's field.
bool ApplyScriptField(ScriptingObjectPtr instance, ScriptingClassPtr klass, const std::string& name,
                      const Json& value, BuildContext& context, std::string& error)
{
    // The lookup goes by the script's class. Unlike the value records, the instance is an object
    // with a header, so the field's offset is used without correction.
    ScriptingFieldPtr field = ScriptingClassGetField(klass, name.c_str());
    if (field == nullptr)
    {
        error = "the script has no field \"" + name + "\"";
        return false;
    }
    char* address = reinterpret_cast<char*>(instance) + ScriptingFieldGetOffset(field);
    return ApplyScriptValue(address, ScriptingFieldGetType(field), name, value, context, error);
}

// A button's "onClick" list, [{"target": {"ref" | "prefab", "component"},
// "method": name, "argument": optional bool, integer, number or text}, ...],
// in the stored form of its click event: the saved calls, each called
// without an argument or with the stored one.
bool DescribedClickCalls(const Json& calls, Json& stored, std::string& error)
{
    // Produces JSON in the shape of the script's own fields and writes nothing to the component.
    // AddScriptComponent passes the result to ApplyScriptField, so targets take the same path as
    // other references.
    if (!calls.is_array())
    {
        error = "\"onClick\" must be a list of {\"target\", \"method\"} calls";
        return false;
    }
    Json saved = Json::array();
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        const Json& call = calls[i];
        const std::string at = "\"onClick\"[" + std::to_string(i) + "]";
        if (!call.is_object() || !call.contains("target") || !call["target"].is_object() ||
            !call.contains("method") || !call["method"].is_string() ||
            call["method"].get<std::string>().empty())
        {
            error = at + " needs a \"target\" object reference and a \"method\" name";
            return false;
        }
        // Keys are checked by name, so a misspelt "argument" is reported instead of giving a call
        // without one.
        for (auto it = call.begin(); it != call.end(); ++it)
        {
            if (it.key() != "target" && it.key() != "method" && it.key() != "argument")
            {
                error = at + " has no field \"" + it.key() + "\"";
                return false;
            }
        }
        // The modes of the stored call (ListenerArgumentMode).
        constexpr int kNoArgument = 1, kIntArgument = 3, kFloatArgument = 4, kStringArgument = 5,
                      kBoolArgument = 6;
        Json arguments = Json::object();
        int mode = kNoArgument;
        if (call.contains("argument"))
        {
            const Json& argument = call["argument"];
            // The order of the tests matters: a whole number also counts as a number, so it has to
            // be recognised before the general test. 3 becomes an integer argument and 3.0 a
            // float.
            if (argument.is_boolean())
            {
                mode = kBoolArgument;
                arguments["m_BoolArgument"] = argument;
            }
            else if (argument.is_number_integer())
            {
                mode = kIntArgument;
                arguments["m_IntArgument"] = argument;
            }
            else if (argument.is_number())
            {
                mode = kFloatArgument;
                arguments["m_FloatArgument"] = argument;
            }
            else if (argument.is_string())
            {
                mode = kStringArgument;
                arguments["m_StringArgument"] = argument;
            }
            else
            {
                error = at + ": \"argument\" must be a bool, a number or a text";
                return false;
            }
        }
        // The target is still a {"ref"} or {"prefab"} object here. Applied to the first call, it
        // becomes a waiting reference with the field name
        // "m_OnClick.m_SavedGroup.m_Calls[0].m_Target".
        saved.push_back({{"m_Target", call["target"]},
                         {"m_MethodName", call["method"]},
                         {"m_Mode", mode},
                         {"m_Arguments", arguments},
                         {"m_CallState", 2}});
    }
    stored = {{"m_SavedGroup", {{"m_Calls", saved}}}};
    return true;
}

// {"class": "MonoBehaviour", "script": "Namespace.Class", "fields": {...}}:
// the script asset of the class (made once, stored with the scene) and the
// component with its fields set; "enabled": false stores it switched off.
bool AddScriptComponent(Orvix::GameObject& gameObject, const Json& description,
                        BuildContext& context, std::string& error)
{
    // Unknown keys are refused before anything is made. The component's own fields go inside
    // "fields", so a script field written one level too high is caught here.
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        if (it.key() != "class" && it.key() != "script" && it.key() != "fields" &&
            it.key() != "executionOrder" && it.key() != "enabled" && it.key() != "onClick")
        {
            error = "component \"MonoBehaviour\" has no field \"" + it.key() + "\"";
            return false;
        }
    }
    if (!description.contains("script") || !description["script"].is_string())
    {
        error = "a script component needs a \"script\" class name";
        return false;
    }
    if (description.contains("enabled") && !description["enabled"].is_boolean())
    {
        error = "a script component's \"enabled\" must be true or false";
        return false;
    }
    // Has to come before the class lookup, which needs the running script runtime and the loaded
    // assembly list.
    if (!PrepareScripting(context, error))
        return false;
    const std::string fullName = description["script"].get<std::string>();
    // Splits at the last dot: "Game.UI.Menu" is the class Menu in Game.UI. A name without a dot
    // belongs to the empty namespace.
    const std::size_t dot = fullName.rfind('.');
    const std::string namespaceName = dot == std::string::npos ? "" : fullName.substr(0, dot);
    const std::string className = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
    ScriptingClassPtr klass = nullptr;
    // The assemblies are searched in the order of "scriptAssemblies", and the first that has the
    // class wins.
    for (const std::string& assembly : context.monoManager->GetAssemblyNames())
    {
        klass = context.monoManager->FindClass(assembly.c_str(), namespaceName.c_str(),
                                               className.c_str());
        if (klass != nullptr)
            break;
    }
    if (klass == nullptr)
    {
        error = "script class \"" + fullName + "\" is in none of the script assemblies";
        return false;
    }
    // One script asset per class and file: the prefabs' file holds its own.
    MonoScript* script = nullptr;
    // context.scripts is emptied after the prefabs, so a class used by prefabs and by the scene
    // gets a script asset in each of the two files.
    for (Object* candidate : context.scripts)
    {
        if (static_cast<MonoScript*>(candidate)->GetClass() == klass)
            script = static_cast<MonoScript*>(candidate);
    }
    if (script == nullptr)
    {
        script = CreateMonoScript(klass);
        if (script == nullptr)
        {
            error = "the script asset of \"" + fullName + "\" could not be made";
            return false;
        }
        context.built->AddRoot(*script);
        // Stored ahead of the game objects, because a script component is read after the script it
        // belongs to.
        context.scripts.push_back(script);
    }
    // The order belongs to the class's script asset: every component of the
    // class shares it, so two descriptions of it must agree.
    if (description.contains("executionOrder"))
    {
        const Json& order = description["executionOrder"];
        if (!order.is_number_integer())
        {
            error = "script component \"" + fullName + "\": \"executionOrder\" must be an integer";
            return false;
        }
        // Read as 64 bits so that a number beyond the 32-bit range is seen as such. An order of 0
        // counts as not yet set: after 0 a 5 is accepted, after 5 a 7 is refused.
        const std::int64_t value = order.get<std::int64_t>();
        if (value < INT32_MIN || value > INT32_MAX ||
            (script->GetExecutionOrder() != 0 && script->GetExecutionOrder() != value))
        {
            error = "script component \"" + fullName + "\": \"executionOrder\" " +
                    std::to_string(value) + " is out of range or differs from the class's " +
                    std::to_string(script->GetExecutionOrder());
            return false;
        }
        script->SetExecutionOrder(static_cast<std::int32_t>(value));
    }
    std::string reason;
    // The cast can give null, and the component can also exist without a managed instance when its
    // constructor could not run; both mean that no fields could be set.
    auto* behaviour = dynamic_cast<MonoBehaviour*>(
        AttachNewComponent(gameObject, MonoBehaviour::kClassID, klass, script, &reason));
    if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
    {
        error = "script component \"" + fullName + "\" could not be added: " + reason;
        return false;
    }
    const Json fields = description.value("fields", Json::object());
    if (!fields.is_object())
    {
        error = "\"fields\" must be an object";
        return false;
    }
    // Set after the component was attached. The game object is inactive while it is built, so this
    // changes the stored flag and starts nothing.
    behaviour->SetEnabled(description.value("enabled", true));
    // Names the object and the class for references that are resolved long after this function has
    // returned. Set before the loop, since each deferred field copies it.
    context.owner = std::string("game object \"") + gameObject.GetName() +
                    "\": script component \"" + fullName + "\": ";
    context.behaviour = behaviour->GetInstanceID();
    // The fields arrive in the sorted order of their names. A field that fails ends the build, so
    // the component is not left half filled in a file.
    for (auto it = fields.begin(); it != fields.end(); ++it)
    {
        if (!ApplyScriptField(behaviour->GetInstance(), klass, it.key(), it.value(), context,
                              error))
        {
            error = "script component \"" + fullName + "\": " + error;
            return false;
        }
    }
    if (description.contains("onClick"))
    {
        Json stored;
        // The field's presence is what marks a class as a button here; other scripts that declare
        // m_OnClick are accepted as well.
        if (ScriptingClassGetField(klass, "m_OnClick") == nullptr)
        {
            error = "script component \"" + fullName + "\": \"onClick\" needs a button's click event";
            return false;
        }
        if (!DescribedClickCalls(description["onClick"], stored, error) ||
            !ApplyScriptField(behaviour->GetInstance(), klass, "m_OnClick", stored, context, error))
        {
            error = "script component \"" + fullName + "\": " + error;
            return false;
        }
    }
    return true;
}

bool AddDescribedComponent(Orvix::GameObject& gameObject, const Json& description, BuildContext& context,
                           std::string& error)
{
    // Chooses between script components and the engine classes of the table, makes the component
    // and applies its keys one by one.
    if (!description.is_object() || !description.contains("class") ||
        !description["class"].is_string())
    {
        error = "every component needs a \"class\" text";
        return false;
    }
    const std::string className = description["class"].get<std::string>();
    if (className == "MonoBehaviour")
        return AddScriptComponent(gameObject, description, context, error);
    const ComponentClass* known = nullptr;
    // The loop does not stop at the match; the names in the table are distinct, so at most one row
    // fits.
    for (const ComponentClass& candidate : kComponentClasses)
    {
        if (className == candidate.name)
            known = &candidate;
    }
    if (known == nullptr)
    {
        error = "component class \"" + className + "\" is not supported";
        return false;
    }
    std::string reason;
    // A particle system brings its renderer along: that one is described.
    Orvix::Component* component =
        className == "ParticleSystemRenderer"
            ? gameObject.QueryComponentExactClassID(ParticleSystemRenderer::kClassID)
            : nullptr;
    // Other classes come straight here, and so does a renderer when the object has no particle
    // system that brought one along. AddComponentByName fills reason when it cannot add the class.
    if (component == nullptr)
        component = AddComponentByName(gameObject, className.c_str(), &reason);
    if (component == nullptr)
    {
        error = "component \"" + className + "\" could not be added: " + reason;
        return false;
    }
    // Keys are visited in sorted order and not as written. A setter that depends on another can
    // count on the alphabet alone, as "materials" does on "material".
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        if (it.key() == "class")
            continue;
        const ComponentField* field = nullptr;
        for (std::size_t i = 0; i < known->fieldCount; ++i)
        {
            if (it.key() == known->fields[i].key)
                field = &known->fields[i];
        }
        // A class without a table has a count of 0, so the search finds nothing and each extra key
        // is refused by name.
        if (field == nullptr)
        {
            error = "component \"" + className + "\" has no field \"" + it.key() + "\"";
            return false;
        }
        if (!field->apply(*component, it.value(), context, error))
        {
            error = "component \"" + className + "\": " + error;
            return false;
        }
    }
    return true;
}

// {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta"}, each
// two numbers and each optional; anything else is refused by name.
bool ApplyRectTransformValues(RectTransform& rect, const Json& description, std::string& error)
{
    using Setter = void (RectTransform::*)(const Vector2f&);
    // A table of setters, so that the loop below treats the five values alike. Each takes exactly
    // two numbers.
    static const std::pair<const char*, Setter> kValues[] = {
        {"anchorMin", &RectTransform::SetAnchorMin},
        {"anchorMax", &RectTransform::SetAnchorMax},
        {"pivot", &RectTransform::SetPivot},
        {"anchoredPosition", &RectTransform::SetAnchoredPosition},
        {"sizeDelta", &RectTransform::SetSizeDelta},
    };
    // Sorted keys put both anchors before "anchoredPosition", and that before "pivot" and
    // "sizeDelta", whatever order the description uses.
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        const auto known = std::find_if(std::begin(kValues), std::end(kValues),
                                        [&](const auto& entry) { return it.key() == entry.first; });
        if (known == std::end(kValues))
        {
            error = "\"rectTransform\" has no field \"" + it.key() + "\"";
            return false;
        }
        float xy[2];
        if (!ReadNumbers(it.value(), known->first, xy, 2, error))
            return false;
        (rect.*(known->second))(Vector2f(xy[0], xy[1]));
    }
    return true;
}

// "tag": a tag name the tag manager defines by default ("Player",
// "MainCamera", ...); the project's own tags are not described here.
bool ApplyGameObjectTag(Orvix::GameObject& gameObject, const Json& value, std::string& error)
{
    if (!value.is_string())
    {
        error = "\"tag\" must be a tag name";
        return false;
    }
    const std::string name = value.get<std::string>();
    // A temporary manager, reset to its default tags, serves as the lookup table and is destroyed
    // again at once. It is not registered with the build and is not stored.
    auto* tags = static_cast<TagManager*>(Object::CreateByClassID(
        TagManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (tags == nullptr)
    {
        error = "the tag manager could not be made to look up \"" + name + "\"";
        return false;
    }
    tags->Reset();
    // The number has to be fetched before the manager is destroyed. A negative result stands for a
    // name it does not know.
    const int number = tags->TagNameToNumber(name);
    DestroyObjectNow(tags);
    if (number < 0)
    {
        error = "\"" + name + "\" is not a tag of the tag manager";
        return false;
    }
    gameObject.SetTag(static_cast<std::uint16_t>(number));
    return true;
}

// The game object, its components, then its children's, depth first.
bool BuildGameObject(const Json& description, Transform* parent, std::vector<Object*>& sceneObjects,
                     BuiltObjects& built, BuildContext& context, std::string& error)
{
    // Works in a fixed order: create, attach to the parent, place, tag, add components, set the
    // active flag, then the children. The object goes into sceneObjects before its children, so a
    // parent is stored ahead of them.
    if (!description.is_object() || !description.contains("name") ||
        !description["name"].is_string())
    {
        error = "every game object needs a \"name\" text";
        return false;
    }
    const std::string name = description["name"].get<std::string>();
    // Three forms are possible: missing or false gives a plain Transform, true a RectTransform
    // with its default values, and an object one with the values applied below.
    const Json rectDescription = description.value("rectTransform", Json(false));
    const bool rect = rectDescription.is_object() || rectDescription == true;
    // Built inactive, so adding components runs no script's Awake or OnEnable
    // here: what they would change belongs to the player's load, not to the
    // stored scene. The stored flag says active (set once the object is whole).
    Orvix::GameObject* gameObject = CreateFlaggedGameObject(
        name.c_str(), false, -1, {rect ? "RectTransform" : "Transform"});
    if (gameObject == nullptr)
    {
        error = "game object \"" + name + "\" could not be created";
        return false;
    }
    // Only a top-level object is registered for destruction and as a root for references. A child
    // belongs to its parent, which takes it along.
    if (parent == nullptr)
    {
        built.AddRoot(*gameObject);
        context.roots.push_back(gameObject);
    }
    Transform* transform = gameObject->GetTransform();
    // Done right after creation, so that an error further down still finds the child under a
    // registered root. Keeping the local position means that the values set next are relative to
    // the parent.
    if (parent != nullptr)
        transform->SetParent(parent, Transform::kLocalPositionStays);

    Vector3f position(0.0f, 0.0f, 0.0f);
    Vector3f rotation(0.0f, 0.0f, 0.0f);
    Vector3f scale(1.0f, 1.0f, 1.0f);
    // Each vector keeps its default when the key is missing, so an object with a name alone sits
    // at its parent's origin, unrotated, at scale 1.
    if (!ReadVector(description, "position", position, error) ||
        !ReadVector(description, "rotation", rotation, error) ||
        !ReadVector(description, "scale", scale, error))
    {
        error = "game object \"" + name + "\": " + error;
        return false;
    }
    transform->SetLocalPosition(position);
    transform->SetLocalEulerAngles(rotation);
    transform->SetLocalScale(scale);
    if (description.contains("tag") && !ApplyGameObjectTag(*gameObject, description["tag"], error))
    {
        error = "game object \"" + name + "\": " + error;
        return false;
    }
    // The cast holds because an object description is also what made the game object start with a
    // RectTransform.
    if (rectDescription.is_object() &&
        !ApplyRectTransformValues(static_cast<RectTransform&>(*transform), rectDescription, error))
    {
        error = "game object \"" + name + "\": " + error;
        return false;
    }

    if (description.contains("components"))
    {
        const Json& components = description["components"];
        if (!components.is_array())
        {
            error = "game object \"" + name + "\": \"components\" must be an array";
            return false;
        }
        // Added in the described order, which matters where one component looks for another, as a
        // TextMesh looks for its MeshRenderer.
        for (const Json& component : components)
        {
            if (!AddDescribedComponent(*gameObject, component, context, error))
            {
                error = "game object \"" + name + "\": " + error;
                return false;
            }
        }
    }

    const Json active = description.value("active", Json(true));
    if (!active.is_boolean())
    {
        error = "game object \"" + name + "\": \"active\" must be true or false";
        return false;
    }
    // Up to here the object was inactive. The flag is written without the work that a normal
    // activation would do, so scripts do not run during the build.
    gameObject->SetSelfActiveInternal(active.get<bool>());
    sceneObjects.push_back(gameObject);
    // Includes components that came along without being described, such as the transform or a
    // particle system's renderer, since the object's own list is read.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        sceneObjects.push_back(gameObject->GetComponentPtrAtIndex(i));

    if (description.contains("children"))
    {
        const Json& children = description["children"];
        if (!children.is_array())
        {
            error = "game object \"" + name + "\": \"children\" must be an array";
            return false;
        }
        // An error from a child is passed up as it is: the child has already put its own name in
        // front, so the message names the innermost object and not the path to it.
        for (const Json& child : children)
        {
            if (!BuildGameObject(child, transform, sceneObjects, built, context, error))
                return false;
        }
    }
    return true;
}

// Script fields naming described objects ------------------------------------------

// The object at "Root/Child/..." among the roots (first match at each step);
// null when there is none.
Orvix::GameObject* FindDescribedObject(const std::vector<Orvix::GameObject*>& roots,
                                       const std::string& path)
{
    // Takes the path step by step. For "A/B" the first step reads A and moves start to 2; the
    // second reads B and moves it to 4, which is past the length of 3, so the loop ends.
    std::size_t start = 0;
    Orvix::GameObject* found = nullptr;
    while (start <= path.size())
    {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, slash - start);
        Orvix::GameObject* next = nullptr;
        // The first step searches the roots, the following ones the children of the object found
        // before. The first match is final: when two roots are named A and only the second has a
        // child B, "A/B" finds nothing.
        if (found == nullptr)
        {
            for (Orvix::GameObject* root : roots)
                if (next == nullptr && name == root->GetName())
                    next = root;
        }
        else
        {
            const Transform* transform = found->GetTransform();
            for (int i = 0; next == nullptr && i < transform->GetChildrenCount(); ++i)
            {
                Orvix::GameObject* child = transform->GetChild(i).GetGameObjectPtr();
                if (child != nullptr && name == child->GetName())
                    next = child;
            }
        }
        if (next == nullptr)
            return nullptr;
        found = next;
        // Jumps over the slash. After the last step slash equals the length, so start becomes
        // larger than it and the loop stops.
        start = slash + 1;
    }
    return found;
}

// A script component is named by its class's full name ("Namespace.Class"),
// any other by its engine class ("AudioSource").
bool ComponentIsNamed(Orvix::Component& component, const std::string& className)
{
    // Script components share one engine class, so that name would not tell them apart; the
    // managed class is compared instead.
    if (auto* behaviour = dynamic_cast<MonoBehaviour*>(&component))
    {
        ScriptingClassPtr klass = behaviour->GetClass();
        if (klass == nullptr)
            return false;
        const std::string namespaceName = ScriptingClassGetNamespace(klass);
        // The dot is left out for a class in the empty namespace, which gives the same spelling
        // that "script" uses in a description.
        return (namespaceName.empty() ? std::string() : namespaceName + ".") +
                   ScriptingClassGetName(klass) ==
               className;
    }
    return className == ClassNameOfObject(&component);
}

// Gives every waiting reference its object: {"ref"} among the roots,
// {"prefab"} among the described prefabs; the object itself when the field
// can hold it, else its first component that fits, or the named component.
bool ResolveDescribedReferences(const std::vector<Orvix::GameObject*>& roots, BuildContext& context,
                                std::string& error)
{
    // Runs after the complete list was built, so a field may name an object described later. The
    // addresses were noted while the fields were applied and are written now.
    for (const BuildContext::PendingReference& reference : context.pendingReferences)
    {
        const std::string field = reference.owner + "the script field \"" + reference.field + "\"";
        Orvix::GameObject* gameObject =
            FindDescribedObject(reference.prefab ? context.prefabRoots : roots, reference.path);
        if (gameObject == nullptr)
        {
            error = field + " names no " + (reference.prefab ? "prefab" : "object") + " \"" +
                    reference.path + "\"";
            return false;
        }
        Object* stored = nullptr;
        if (reference.component.empty())
        {
            // The object itself is tried first. A field of type GameObject or Object takes it; a
            // field of type Transform does not, and so moves on to the components.
            if (StoreWrapperIfItFits(reference.address, *gameObject, reference.klass))
                stored = gameObject;
            // Goes through the components in their order on the object and stops at the first that
            // fits, so with two AudioSources the earlier one is taken. "component" narrows the
            // choice by class.
            for (int i = 0; stored == nullptr && i < gameObject->GetComponentCount(); ++i)
            {
                Orvix::Component* component = gameObject->GetComponentPtrAtIndex(i);
                if (StoreWrapperIfItFits(reference.address, *component, reference.klass))
                    stored = component;
            }
            if (stored == nullptr)
            {
                error = field + " cannot hold \"" + reference.path + "\" or any of its components";
                return false;
            }
        }
        else
        {
            // Takes the first component of that class. Unlike the search above, a named component
            // that does not fit the field is an error and not a reason to look further.
            Orvix::Component* named = nullptr;
            for (int i = 0; named == nullptr && i < gameObject->GetComponentCount(); ++i)
            {
                if (ComponentIsNamed(*gameObject->GetComponentPtrAtIndex(i), reference.component))
                    named = gameObject->GetComponentPtrAtIndex(i);
            }
            if (named == nullptr)
            {
                error = field + ": \"" + reference.path + "\" has no component \"" +
                        reference.component + "\"";
                return false;
            }
            if (!StoreWrapperIfItFits(reference.address, *named, reference.klass))
            {
                error = field + " cannot hold the component \"" + reference.component + "\"";
                return false;
            }
            stored = named;
        }
        // Notes that the script component names the stored object. Targets that are not script
        // components do no harm there: the ordering looks only at the ones still waiting.
        context.referenceEdges.emplace_back(reference.behaviour, stored->GetInstanceID());
    }
    // Cleared so that the scene's pass does not write the prefabs' references a second time.
    context.pendingReferences.clear();
    return true;
}

// Top-level game objects of a description list, their references to one
// another given once all are built; prefabs also name one another.
bool BuildDescribedObjects(const Json& list, std::vector<Object*>& objects, BuiltObjects& built,
                           BuildContext& context, std::string& error, bool arePrefabs = false)
{
    // Reset for each list. In a bundle this means that an asset's references can name objects of
    // its own hierarchy, not those of another asset.
    context.roots.clear();
    for (const Json& gameObject : list)
    {
        if (!BuildGameObject(gameObject, nullptr, objects, built, context, error))
            return false;
    }
    // Copied before the references are resolved, because {"prefab"} fields of the prefabs
    // themselves already search this list. The scene later finds it unchanged.
    if (arePrefabs)
        context.prefabRoots = context.roots;
    return ResolveDescribedReferences(context.roots, context, error);
}

// Script components after every other object of the file, each after the
// script components it names: a script field takes its reference as the
// component loads, and a load on the loading thread finds only objects
// already read. A cycle keeps the description's order for its members.
void StoreScriptComponentsLast(std::vector<Object*>& objects, const BuildContext& context)
{
    // Objects that are not script components keep their order, so a hierarchy's root stays first
    // and parents stay ahead of children.
    std::vector<Object*> ordered;
    std::vector<Object*> behaviours;
    for (Object* object : objects)
        (dynamic_cast<MonoBehaviour*>(object) != nullptr ? behaviours : ordered).push_back(object);
    // The script components that are not placed yet. A reference to an object outside this set,
    // such as a plain game object or one of another file, delays nothing.
    std::set<InstanceID> waiting;
    for (Object* behaviour : behaviours)
        waiting.insert(behaviour->GetInstanceID());
    const auto ready = [&](const Object& behaviour)
    {
        for (const auto& [owner, target] : context.referenceEdges)
            if (owner == behaviour.GetInstanceID() && target != owner && waiting.count(target) != 0)
                return false;
        return true;
    };
    // If A names B and B names C, the first round takes C, the second B and the third A. Each
    // round starts from the front, so components without references keep the described order.
    while (!behaviours.empty())
    {
        auto next = std::find_if(behaviours.begin(), behaviours.end(),
                                 [&](const Object* behaviour) { return ready(*behaviour); });
        // Nobody is ready, so the remaining ones include a cycle. Taking the first breaks it, and
        // the search goes on normally from there.
        if (next == behaviours.end())
            next = behaviours.begin();
        waiting.erase((*next)->GetInstanceID());
        ordered.push_back(*next);
        behaviours.erase(next);
    }
    objects = std::move(ordered);
}

// A value that is not an object turns the three parts into null, which fails the type checks
// below. One message so covers a wrong section and a wrong field.
bool ApplyBuildSettings(const Json& description, BuildSettings& settings, std::string& error)
{
    const Json scenes =
        description.is_object() ? description.value("scenes", Json::array()) : Json();
    const Json version =
        description.is_object() ? description.value("version", Json("1.6.0")) : Json();
    const Json apis =
        description.is_object() ? description.value("graphicsAPIs", Json::array()) : Json();
    const auto isText = [](const Json& value) { return value.is_string(); };
    const auto isInteger = [](const Json& value) { return value.is_number_integer(); };
    // All three are checked before the first is stored, so the settings are not changed by a
    // section that is refused.
    if (!scenes.is_array() || !std::all_of(scenes.begin(), scenes.end(), isText) ||
        !version.is_string() || !apis.is_array() ||
        !std::all_of(apis.begin(), apis.end(), isInteger))
    {
        error =
            "\"buildSettings\" needs \"scenes\" (texts), \"version\" (a text) and \"graphicsAPIs\" "
            "(integers)";
        return false;
    }
    for (const Json& scene : scenes)
        settings.scenes.push_back(scene.get<std::string>());
    settings.m_Version = version.get<std::string>();
    for (const Json& api : apis)
        settings.m_GraphicsAPIs.push_back(api.get<std::int32_t>());
    return true;
}

// The player settings a project chooses: its colour space (0 gamma, the
// default, or 1 linear).
bool ApplyPlayerSettings(const Json& description, PlayerSettings& settings, std::string& error)
{
    // A missing key gives 0, while a section that is no object gives null and is refused. Other
    // keys in the section are not looked at.
    const Json colorSpace =
        description.is_object() ? description.value("activeColorSpace", Json(0)) : Json();
    if (!colorSpace.is_number_integer() || colorSpace.get<std::int32_t>() < 0 ||
        colorSpace.get<std::int32_t>() > 1)
    {
        error = "\"playerSettings\" needs \"activeColorSpace\" 0 (gamma) or 1 (linear)";
        return false;
    }
    settings.m_ActiveColorSpace = colorSpace.get<std::int32_t>();
    return true;
}

// The project's audio settings stored in the AudioManager. Only the DSP
// buffer size is described: the block length of the mixer, which is also the
// step of a source's playing time.
// A manager's section of one integer setting, within [minimum, maximum];
// anything else is refused with the section's own text.
template <class Store>
bool ApplyIntegerSetting(const Json& description, const char* section, const char* key,
                         std::int64_t minimum, std::int64_t maximum, const char* refusal,
                         std::string& error, Store store)
{
    // Used for sections with a single known key. store is called after the value passed its
    // checks, so it needs none of its own.
    if (!description.is_object())
    {
        error = std::string("\"") + section + "\" must be an object";
        return false;
    }
    // An empty object runs the loop zero times and keeps the manager's default. A different key, a
    // wrong type and a value out of range all lead to the same refusal text, which states the
    // complete rule.
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        const Json& value = it.value();
        if (it.key() != key || !value.is_number_integer() || value.get<std::int64_t>() < minimum ||
            value.get<std::int64_t>() > maximum)
        {
            error = refusal;
            return false;
        }
        store(value.get<int>());
    }
    return true;
}

bool ApplyAudioSettings(const Json& description, AudioManager& manager, std::string& error)
{
    // The frames are written into the settings that are stored with the manager; no sound device
    // is involved here.
    return ApplyIntegerSetting(
        description, "audioSettings", "m_DSPBufferSize", 0, 8192,
        "\"audioSettings\" takes only \"m_DSPBufferSize\" (frames, 0 to 8192; 0 keeps the default)",
        error, [&](int frames) { manager.EditSettings().m_DSPBufferSize = frames; });
}

// The MonoManager's assembly list: the script assemblies the player looks up
// among the images built into it.
bool ApplyScriptAssemblies(const Json& assemblies, MonoManager& manager, std::string& error)
{
    if (!assemblies.is_array() ||
        !std::all_of(assemblies.begin(), assemblies.end(),
                     [](const Json& value) { return value.is_string(); }))
    {
        error = "\"scriptAssemblies\" must list assembly file names";
        return false;
    }
    // The list is added to, in the given order. That order later decides which assembly answers
    // first when AddScriptComponent looks for a class.
    for (const Json& assembly : assemblies)
        manager.GetAssemblyNames().push_back(assembly.get<std::string>());
    return true;
}

// The ScriptMapper among the described managers, which a list naming
// shaders (the description's field) needs; null with the reason otherwise.
ScriptMapper* FindScriptMapper(const std::vector<Object*>& managers, const char* field,
                               std::string& error)
{
    // Compared by class ID, since the list is typed as plain objects. field is only used to say
    // which part of the description needs the manager.
    for (Object* manager : managers)
    {
        if (manager->GetClassID() == ScriptMapper::kClassID)
            return static_cast<ScriptMapper*>(manager);
    }
    error = std::string("\"") + field + "\" need \"ScriptMapper\" among the managers";
    return nullptr;
}

// {"name": built-in shader resource, ...}: the ScriptMapper finds each
// built-in shader under the name.
bool MapShaderNames(const Json& names, const std::vector<Object*>& managers, BuildContext& context,
                    std::string& error)
{
    if (!names.is_object())
    {
        error = "\"shaderNames\" must map names to built-in shader resources";
        return false;
    }
    // An empty list is accepted before the mapper is asked for, so a description without shader
    // names does not need a ScriptMapper.
    if (names.empty())
        return true;
    ScriptMapper* mapper = FindScriptMapper(managers, "shaderNames", error);
    if (mapper == nullptr)
        return false;
    for (auto it = names.begin(); it != names.end(); ++it)
    {
        // 0 stands for no such resource and is also used for a value that is not a text, so both
        // are refused together.
        const std::int64_t pathID = it.value().is_string()
                                        ? GetBuiltinResourcePathID(Shader::kClassID, it.value().get<std::string>().c_str())
                                        : 0;
        if (pathID == 0)
        {
            error = "shader name \"" + it.key() + "\" needs a built-in shader resource";
            return false;
        }
        // A local object written as a reference into the built-in resource
        // file, as a material's shader is.
        Shader* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        context.built->AddRoot(*shader);
        context.builtinReferences.emplace_back(shader->GetInstanceID(), pathID);
        mapper->AddShader(shader, it.key());
    }
    return true;
}

// ["<shader source>", ...]: shader assets of the main data, each entered in
// the ScriptMapper under its own name so that Shader.Find answers it. They
// are the main data's own objects, apart from any shader a scene field
// builds from the same file (that one is stored with the scene).
bool MapShaderSources(const Json& sources, const std::vector<Object*>& managers,
                      BuildContext& context, std::vector<Object*>& shaders, std::string& error)
{
    if (!sources.is_array())
    {
        error = "\"shaderSources\" must list shader source files";
        return false;
    }
    if (sources.empty())
        return true;
    ScriptMapper* mapper = FindScriptMapper(managers, "shaderSources", error);
    if (mapper == nullptr)
        return false;
    std::vector<std::string> names;
    // Each shader is built with the function that scene fields use, and then taken out of the
    // context's lists again, so that the scene does not store it too.
    for (const Json& source : sources)
    {
        Shader* shader = BuildSourceShader(source, context, error);
        if (shader == nullptr)
        {
            error = "\"shaderSources\": " + error;
            return false;
        }
        // A shader's own name is the one its text declares, known only
        // once the player parses it: the mapper's name comes from the path.
        const std::string name = ShaderNameFromSourcePath(context.sourceShaders.back().first);
        context.shaders.pop_back();
        context.sourceShaders.pop_back();
        // Two sources that lead to the same name would make the lookup ambiguous. The check goes
        // by the derived name and not by the path.
        if (std::find(names.begin(), names.end(), name) != names.end())
        {
            error = "\"shaderSources\" lists " + source.get<std::string>() + " twice";
            return false;
        }
        names.push_back(name);
        shaders.push_back(shader);
        mapper->AddShader(shader, name);
    }
    return true;
}

// Declared here because the resource table needs them and their definitions stand further down
// with the bundle and curve code.
std::string LowerCasedKey(std::string key);
std::string TextOr(const Json& object, const char* key, const char* fallback);

// [{"path", "png"}, ...]: textures of the main data that Resources.Load
// finds under their paths (the ResourceManager's table, its keys
// lower-cased). Each is the main data's own object, apart from any texture
// the scene builds from the same file.
bool MapResources(const Json& resources, const std::vector<Object*>& managers,
                  BuildContext& context, std::vector<Object*>& textures, std::string& error)
{
    if (!resources.is_array())
    {
        error = "\"resources\" must list {\"path\", \"png\"} entries";
        return false;
    }
    if (resources.empty())
        return true;
    ResourceManager* manager = nullptr;
    for (Object* candidate : managers)
    {
        if (candidate->GetClassID() == ResourceManager::kClassID)
            manager = static_cast<ResourceManager*>(candidate);
    }
    if (manager == nullptr)
    {
        error = "\"resources\" need \"ResourceManager\" among the managers";
        return false;
    }
    // Two parallel tables: entries leads from a path to its texture, and records has one line for
    // each texture in the same order.
    dynamic_array<ResourceContainerEntry> entries(kMemManager);
    dynamic_array<ResourceManager_Dependency> records(kMemManager);
    // Marks where the resource textures begin in the shared list, so that the ones added by the
    // loop can be moved out afterwards.
    const std::size_t known = context.textures.size();
    for (const Json& resource : resources)
    {
        const std::string path =
            resource.is_object() ? TextOr(resource, "path", "") : std::string();
        if (path.empty() || !resource.contains("png"))
        {
            error = "each of \"resources\" needs \"path\" and \"png\"";
            return false;
        }
        // Compared after lower-casing, so "Icons/Star" and "icons/star" count as the same path and
        // the second is refused.
        for (const ResourceContainerEntry& entry : entries)
        {
            if (entry.first == LowerCasedKey(path))
            {
                error = "\"resources\" lists the path " + path + " twice";
                return false;
            }
        }
        // Two paths may name one PNG: the second call returns the texture of the first, and both
        // entries point at the same object.
        Texture2D* texture = BuildDescribedTexture(Json{{"png", resource["png"]}}, context, error);
        if (texture == nullptr)
        {
            error = "\"resources\": " + error;
            return false;
        }
        entries.emplace_back();
        entries.back().first = LowerCasedKey(path);
        entries.back().second = PPtr<Object>(texture);
        records.emplace_back();
        records.back().m_Object = PPtr<Object>(texture);
    }
    // Kept out of the shared assets: the main data holds them.
    for (std::size_t i = known; i < context.textures.size(); ++i)
        textures.push_back(context.textures[i].second);
    // With these entries gone, a scene that uses the same file builds its own texture, which is
    // stored in its shared assets file.
    context.textures.resize(known);
    manager->SetContainer(entries);
    manager->SetDependentAssets(records);
    return true;
}

// {"m_CurrentQuality": index}: the level the player starts on (a phone
// project's is its first).
bool ApplyQualitySettings(const Json& description, QualitySettings& settings, std::string& error)
{
    // The upper limit is the last level's index: with three level names, 0 to 2 are accepted. The
    // index is stored without applying the level, since no player is running.
    return ApplyIntegerSetting(
        description, "qualitySettings", "m_CurrentQuality", 0,
        static_cast<std::int64_t>(settings.GetLevelNames().size()) - 1,
        "\"qualitySettings\" takes only \"m_CurrentQuality\" (a level index)", error,
        [&](int index) { settings.SetCurrentIndexNoApply(index); });
}

// The managers listed under key, each of a class derived from baseClassID.
bool BuildManagers(const Json& description, const char* key, int baseClassID,
                   const char* kindName, std::vector<Object*>& managers, BuiltObjects& built,
                   std::string& error)
{
    // Remembers that an AudioManager took its section, so that a section without one can be
    // reported at the end.
    bool audioSettingsStored = false;
    for (const Json& entry : description.value(key, Json::array()))
    {
        if (!entry.is_string())
        {
            error = std::string("\"") + key + "\" must list class names";
            return false;
        }
        const std::string name = entry.get<std::string>();
        // An unknown name, a class without a factory and a class of the wrong family share one
        // message. The base class is what keeps a scene manager out of "managers", and the other
        // way round.
        const int classID = ClassNameToID(name);
        const ClassInfo* info = FindClassInfo(classID);
        if (info == nullptr || info->factory == nullptr ||
            !IsDerivedFromClassID(classID, baseClassID))
        {
            error = "\"" + name + "\" is not a " + kindName + " class of this build";
            return false;
        }
        Object* manager =
            Object::CreateByClassID(classID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
        {
            error = "manager \"" + name + "\" could not be created";
            return false;
        }
        // Registered before the sections are applied, so a refused setting still has the manager
        // destroyed with the build.
        built.AddRoot(*manager);
        manager->Reset();
        manager->SetName(name.c_str());
        // Only what is stored matters here: the managers' after-load work
        // (script class lookups, derived tables) belongs to the player.
        if (classID == BuildSettings::kClassID &&
            !ApplyBuildSettings(description.value("buildSettings", Json::object()),
                                *static_cast<BuildSettings*>(manager), error))
            return false;
        if (classID == PlayerSettings::kClassID &&
            !ApplyPlayerSettings(description.value("playerSettings", Json::object()),
                                 *static_cast<PlayerSettings*>(manager), error))
            return false;
        if (classID == AudioManager::kClassID)
        {
            if (!ApplyAudioSettings(description.value("audioSettings", Json::object()),
                                    *static_cast<AudioManager*>(manager), error))
                return false;
            audioSettingsStored = true;
        }
        if (classID == QualitySettings::kClassID &&
            !ApplyQualitySettings(description.value("qualitySettings", Json::object()),
                                  *static_cast<QualitySettings*>(manager), error))
            return false;
        if (classID == MonoManager::kClassID &&
            !ApplyScriptAssemblies(description.value("scriptAssemblies", Json::array()),
                                   *static_cast<MonoManager*>(manager), error))
            return false;
        // Kept in the described order, which is the order the managers have in the file.
        managers.push_back(manager);
    }
    // Asked only for the global managers; for a scene's managers the base class differs. Without
    // this the described buffer size would be dropped without a word.
    if (baseClassID == GlobalGameManager::kClassID && description.contains("audioSettings") &&
        !audioSettingsStored)
    {
        error = "\"audioSettings\" need \"AudioManager\" among the managers";
        return false;
    }
    return true;
}

bool WriteObjects(const std::string& path, const std::vector<Object*>& objects, const BuildContext& context,
                  std::string& error)
{
    SerializedFileWriter writer{SerializedFileWriterSettings()};
    // The numbering runs first for all objects, so a reference to an object further down in the
    // list already has its path ID when the referring object is written. Place 0 becomes path ID
    // 1.
    for (std::size_t i = 0; i < objects.size(); ++i)
        writer.MapObject(objects[i]->GetInstanceID(), static_cast<std::int64_t>(i + 1));
    // The resource file is listed as an external file only when something refers to it; the index
    // returned by AddExternal is what the mappings use.
    if (!context.builtinReferences.empty())
    {
        FileIdentifier resources;
        resources.path = BuiltinResources::kResourceFile;
        const int resourceFile = writer.AddExternal(resources);
        for (const auto& [instanceID, pathID] : context.builtinReferences)
            writer.MapExternalObject(instanceID, resourceFile, pathID);
    }
    // Gives the scene's references their targets in the shared assets file. The path IDs have to
    // match the order in which that file is written.
    if (!context.sharedAssetReferences.empty())
    {
        FileIdentifier sharedAssets;
        sharedAssets.path = context.sharedAssetsFile;
        const int sharedFile = writer.AddExternal(sharedAssets);
        for (const auto& [instanceID, pathID] : context.sharedAssetReferences)
            writer.MapExternalObject(instanceID, sharedFile, pathID);
    }
    // The IDs have to be the same as in the mapping loop above: both use the place plus one.
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
        if (!writer.AddObject(*objects[i], static_cast<std::int64_t>(i + 1)))
        {
            error = path + ": object " + objects[i]->GetName() + " could not be written";
            return false;
        }
    }
    if (!writer.WriteToFile(path.c_str()))
    {
        error = path + ": the file could not be written";
        return false;
    }
    return true;
}

// Keys of a described curve: [{"time": t, "value": v, "inSlope": s,
// "outSlope": s}, ...], v and the slopes count numbers each (one number for
// float curves); slopes default to 0.
template <class Key>
bool ReadCurveKeys(const Json& description, std::size_t count, std::vector<Key>& keys, std::string& error)
{
    // A description that lacks "keys" yields null and is refused by the array check. An empty
    // array is fine and gives a curve without keys.
    const Json& list = description.contains("keys") ? description["keys"] : Json();
    if (!list.is_array())
    {
        error = "a curve needs \"keys\" (an array)";
        return false;
    }
    for (const Json& entry : list)
    {
        if (!entry.is_object() || !entry.contains("time") || !entry["time"].is_number() || !entry.contains("value"))
        {
            error = "every key needs a \"time\" number and a \"value\"";
            return false;
        }
        // One row each for the value, the incoming and the outgoing slope. All start at 0, which
        // is what a missing slope keeps.
        float parts[3][4] = {};
        const char* const names[3] = {"value", "inSlope", "outSlope"};
        for (int part = 0; part < 3; ++part)
        {
            if (!entry.contains(names[part]))
                continue;
            const Json& value = entry[names[part]];
            // A float curve may give a bare number or an array of one. For vectors and rotations
            // the array has to have exactly count numbers.
            if (count == 1 && value.is_number())
                parts[part][0] = value.get<float>();
            else if (!ReadNumbers(value, names[part], parts[part], count, error))
                return false;
        }
        Key key;
        key.time = entry["time"].get<float>();
        // The branch is chosen when the template is compiled: float keys use one number, vectors
        // three, and whatever else is passed is treated as a rotation with four.
        if constexpr (std::is_same_v<Key, Keyframe>)
        {
            key.value = parts[0][0];
            key.inSlope = parts[1][0];
            key.outSlope = parts[2][0];
        }
        else if constexpr (std::is_same_v<Key, KeyframeTpl<Vector3f>>)
        {
            key.value = Vector3f(parts[0][0], parts[0][1], parts[0][2]);
            key.inSlope = Vector3f(parts[1][0], parts[1][1], parts[1][2]);
            key.outSlope = Vector3f(parts[2][0], parts[2][1], parts[2][2]);
        }
        else
        {
            key.value = Quaternionf(parts[0][0], parts[0][1], parts[0][2], parts[0][3]);
            key.inSlope = Quaternionf(parts[1][0], parts[1][1], parts[1][2], parts[1][3]);
            key.outSlope = Quaternionf(parts[2][0], parts[2][1], parts[2][2], parts[2][3]);
        }
        keys.push_back(key);
    }
    // Descriptions may list keys in any order; the curves want them by rising time, and
    // BuildAnimatorClipData reads the clip's end from the last key.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    return true;
}

// A missing key and one of the wrong type both give the fallback, so callers that need the text
// test the result for being empty. It also works on a value that is not an object.
std::string TextOr(const Json& object, const char* key, const char* fallback)
{
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : fallback;
}

// "positionCurves", "scaleCurves" ([x, y, z] values) or "rotationCurves"
// ([x, y, z, w]): [{"path": ..., "keys": [...]}, ...].
template <class Records>
bool ReadTransformCurves(const Json& description, const char* key, std::size_t count, Records& curves,
                         std::string& error)
{
    // A clip without these curves is valid, so a missing key succeeds and adds nothing.
    if (!description.contains(key))
        return true;
    if (!description[key].is_array())
    {
        error = std::string("\"") + key + "\" must be an array of curves";
        return false;
    }
    for (const Json& entry : description[key])
    {
        typedef typename Records::value_type Record;
        typedef typename decltype(Record::curve)::Key Key;
        std::vector<Key> keys;
        // The entry's type is tested first. An entry that is no object leaves the error empty, and
        // the message below then supplies its own reason.
        if (!entry.is_object() || !ReadCurveKeys(entry, count, keys, error))
        {
            error = std::string("\"") + key + "\": " + (error.empty() ? "every curve is an object" : error);
            return false;
        }
        Record record;
        record.path = TextOr(entry, "path", "");
        record.curve.AssignKeys(keys.data(), keys.size());
        curves.push_back(record);
    }
    return true;
}

// One component of a keyed vector curve as a float curve.
template <class Curve> std::vector<Keyframe> ComponentKeys(const Curve& curve, int component)
{
    // The key times are kept and one component of the value and of both slopes is picked. A curve
    // of vectors so becomes three float curves with the same times.
    std::vector<Keyframe> keys;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const auto& key = curve.GetKey(i);
        // Indexing from the address of x relies on the components lying one after another as
        // floats. For component 2 this reads z, and for rotations 3 reads w.
        Keyframe out(key.time, (&key.value.x)[component]);
        out.inSlope = (&key.inSlope.x)[component];
        out.outSlope = (&key.outSlope.x)[component];
        keys.push_back(out);
    }
    return keys;
}

// A clip an Animator plays: its keyed curves as the muscle clip's streamed
// curves (position, rotation and scale components, then the float curves),
// one generic binding per curve in that order, over the keys' time range.
bool BuildAnimatorClipData(AnimationClip& clip, std::string& error)
{
    MuscleClipDescription description;
    dynamic_array<GenericBinding>& bindings = clip.GetBindingConstant().genericBindings;
    // Starts from an empty list, because the reader pairs bindings with curves by position and a
    // leftover would shift them all.
    bindings.clear();
    float stop = 0.0f;
    const auto addBinding = [&](const std::string& path, std::uint32_t attribute, int classID)
    {
        // The path is stored as a hash, with 0 for the animated object itself. The class ID is
        // narrowed to 16 bits in the binding.
        GenericBinding binding;
        binding.path = path.empty() ? 0 : GetNameID(path);
        binding.attribute = attribute;
        binding.classID = static_cast<std::uint16_t>(classID);
        bindings.push_back(binding);
    };
    const auto addCurves = [&](const auto& curves, int components, std::uint32_t attribute)
    {
        // One binding covers all components of a record. One position, one rotation and one float
        // curve give 3 + 4 + 1 = 8 streamed curves but three bindings.
        for (const auto& record : curves)
        {
            for (int c = 0; c < components; ++c)
                description.streamedCurves.push_back(ComponentKeys(record.curve, c));
            if (record.curve.GetKeyCount() > 0)
                stop = std::max(stop, record.curve.GetKey(record.curve.GetKeyCount() - 1).time);
            addBinding(record.path, attribute, Transform::kClassID);
        }
    };
    // This order has to stay in step for curves and bindings, and the component counts are those
    // of the attribute: 3 for positions and scales, 4 for rotations.
    addCurves(clip.GetPositionCurves(), 3, kBindLocalPosition);
    addCurves(clip.GetRotationCurves(), 4, kBindLocalRotation);
    addCurves(clip.GetScaleCurves(), 3, kBindLocalScale);
    for (const AnimationClip::FloatCurve& record : clip.GetFloatCurves())
    {
        std::vector<Keyframe> keys;
        for (int i = 0; i < record.curve.GetKeyCount(); ++i)
            keys.push_back(record.curve.GetKey(i));
        if (!keys.empty())
            stop = std::max(stop, keys.back().time);
        description.streamedCurves.push_back(keys);
        addBinding(record.path, GetNameID(record.attribute), record.classID);
    }
    description.startTime = 0.0f;
    // With no key after time 0 the clip is given a length of one second, so the range never is
    // empty. Otherwise it ends at the latest key of all curves.
    description.stopTime = stop > 0.0f ? stop : 1.0f;
    ClipMuscleConstant* muscle = BuildMuscleClip(description, clip.GetAllocator());
    if (muscle == nullptr)
    {
        error = "its curves do not make a muscle clip";
        return false;
    }
    // The reader reserves this much for the constant.
    clip.SetMuscleClip(muscle, 4096);
    return true;
}

// A clip: {"name", "legacy", "compressed", "wrapMode", "sampleRate",
// "positionCurves", "rotationCurves", "scaleCurves", "floatCurves" (each
// with "path", "attribute", "classID" and float keys), "events" ([{"time",
// "functionName", "data", "floatParameter", "intParameter"}])}.
AnimationClip* BuildClip(const Json& description, BuiltObjects& built, std::string& error)
{
    // The clip is made and registered first and then filled step by step. A null return leaves the
    // partly filled object to the build's clean-up.
    if (!description.is_object() || !description.contains("name") || !description["name"].is_string())
    {
        error = "every clip needs a \"name\" text";
        return nullptr;
    }
    const std::string name = description["name"].get<std::string>();
    auto* clip = static_cast<AnimationClip*>(
        Object::CreateByClassID(AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
    {
        error = "clip \"" + name + "\" could not be created";
        return nullptr;
    }
    built.AddRoot(*clip);
    clip->SetName(name.c_str());
    // Puts the clip's name in front of the reason and returns null, so each check below can leave
    // in one statement.
    const auto fail = [&](const std::string& reason) -> AnimationClip* {
        error = "clip \"" + name + "\": " + reason;
        return nullptr;
    };
    if (description.contains("legacy"))
    {
        if (!description["legacy"].is_boolean())
            return fail("\"legacy\" must be true or false");
        clip->SetLegacy(description["legacy"].get<bool>());
    }
    if (description.contains("compressed"))
    {
        if (!description["compressed"].is_boolean())
            return fail("\"compressed\" must be true or false");
        clip->SetCompressed(description["compressed"].get<bool>());
    }
    if (description.contains("wrapMode"))
    {
        if (!description["wrapMode"].is_number_integer())
            return fail("\"wrapMode\" must be an integer");
        clip->SetWrapMode(description["wrapMode"].get<std::int32_t>());
    }
    if (description.contains("sampleRate"))
    {
        if (!description["sampleRate"].is_number() || !(description["sampleRate"].get<float>() > 0.0f))
            return fail("\"sampleRate\" must be a positive number");
        clip->SetSampleRate(description["sampleRate"].get<float>());
    }
    // Collects the reasons of the helpers. ReadTransformCurves tells an entry of the wrong type by
    // this still being empty, so it must not hold text before these calls.
    std::string reason;
    if (!ReadTransformCurves(description, "positionCurves", 3, clip->GetPositionCurves(), reason) ||
        !ReadTransformCurves(description, "rotationCurves", 4, clip->GetRotationCurves(), reason) ||
        !ReadTransformCurves(description, "scaleCurves", 3, clip->GetScaleCurves(), reason))
        return fail(reason);
    // Float curves name the property and the class of the component they drive; the path picks the
    // object and may be left out for the animated one.
    for (const Json& entry : description.value("floatCurves", Json::array()))
    {
        std::vector<Keyframe> keys;
        if (!entry.is_object() || !entry.contains("attribute") || !entry["attribute"].is_string() ||
            !entry.contains("classID") || !entry["classID"].is_number_integer())
            return fail("a float curve needs \"attribute\" and \"classID\"");
        if (!ReadCurveKeys(entry, 1, keys, reason))
            return fail(reason);
        AnimationClip::FloatCurve curve;
        curve.path = TextOr(entry, "path", "");
        curve.attribute = entry["attribute"].get<std::string>();
        curve.classID = entry["classID"].get<std::int32_t>();
        curve.curve.AssignKeys(keys.data(), keys.size());
        clip->GetFloatCurves().push_back(curve);
    }
    // Time and function name are needed. The parameters have defaults, an empty text and zeros, so
    // an event may be as short as its two needed fields.
    for (const Json& entry : description.value("events", Json::array()))
    {
        if (!entry.is_object() || !entry.contains("time") || !entry["time"].is_number() ||
            !entry.contains("functionName") || !entry["functionName"].is_string())
            return fail("an event needs a \"time\" and a \"functionName\"");
        AnimationEvent event;
        event.time = entry["time"].get<float>();
        event.functionName = entry["functionName"].get<std::string>();
        event.data = TextOr(entry, "data", "");
        event.floatParameter = entry.value("floatParameter", 0.0f);
        event.intParameter = entry.value("intParameter", 0);
        clip->GetEvents().push_back(event);
    }
    // Events are kept in ascending time.
    std::stable_sort(clip->GetEvents().begin(), clip->GetEvents().end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    // Decided after the curves are read, since the data is made from them. A clip is treated as an
    // Animator's unless it is marked as legacy, so "legacy" has to be applied earlier.
    if (!clip->IsLegacy() && !BuildAnimatorClipData(*clip, reason))
        return fail(reason);
    return clip;
}
// A controller: {"name", and the animation builder's description
// (ControllerDescriptionJson.h)}, its "clips" named among the described
// clips. Its constant is built in the controller's own allocator.
AnimatorController* BuildController(const Json& description, const BuildContext& context,
                                    BuiltObjects& built, std::string& error)
{
    // Reads the description, attaches the clips and then builds the constant. The steps that
    // depend on the controller object come after it was registered, so a failure leaves nothing
    // behind.
    if (!description.is_object() || !description.contains("name") ||
        !description["name"].is_string())
    {
        error = "every controller needs a \"name\" text";
        return nullptr;
    }
    const std::string name = description["name"].get<std::string>();
    ControllerDescription controllerDescription;
    std::vector<std::string> clipNames;
    std::string reason;
    if (!ReadControllerDescription(description, controllerDescription, clipNames, reason))
    {
        error = "controller \"" + name + "\": " + reason;
        return nullptr;
    }
    auto* controller = static_cast<AnimatorController*>(Object::CreateByClassID(
        AnimatorController::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (controller == nullptr)
    {
        error = "controller \"" + name + "\" could not be created";
        return nullptr;
    }
    built.AddRoot(*controller);
    controller->SetName(name.c_str());
    for (const std::string& clipName : clipNames)
    {
        // The plain text is turned into a JSON value by the call, which lets the lookup used by
        // component fields serve here too. The clips have to be built before the controllers.
        AnimationClip* clip = FindDescribedClip(clipName, context, "clips", error);
        if (clip == nullptr)
        {
            error = "controller \"" + name + "\": " + error;
            return nullptr;
        }
        // The references are added in the order of clipNames as the reader returned it, so that
        // indices into that list stay valid.
        controller->GetClipReferences().push_back(PPtr<AnimationClip>(clip));
    }
    std::map<std::uint32_t, std::string> names;
    // Built with the controller's own allocator, so the memory belongs to the controller that
    // keeps the pointer. names is filled on the way and handed over as the string table.
    const BuiltControllerConstant constant =
        BuildControllerConstant(controllerDescription, controller->GetAllocator(), names, reason);
    if (constant.constant == nullptr)
    {
        error = "controller \"" + name + "\": " + reason;
        return nullptr;
    }
    controller->SetControllerConstant(constant.constant, constant.reservationSize);
    controller->SetStringTable(std::move(names));
    return controller;
}

// Bundle mode ---------------------------------------------------------------

// The bundle's table of contents, destroyed with the build (bundles are not
// destroyed the way other objects are).
struct BuiltBundleContents
{
    // Copies are switched off because the destructor destroys the bundle: a second holder would
    // destroy it again.
    BuiltBundleContents(const BuiltBundleContents&) = delete;
    BuiltBundleContents& operator=(const BuiltBundleContents&) = delete;
    BuiltBundleContents()
        : bundle(static_cast<AssetBundle*>(Object::CreateByClassID(
              AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault)))
    {
    }
    ~BuiltBundleContents() { DestroyObjectNow(bundle); }
    AssetBundle* bundle;
};

// Writes the objects as one file of the bundle and keeps its bytes for the
// web streams.
bool AddBundleFile(const std::string& outputFolder, const std::string& name,
                   const std::vector<Object*>& objects, const BuildContext& context,
                   std::vector<WebStreamFile>& files, std::string& error)
{
    // The file is written to disk and then read back, so the web streams contain exactly the bytes
    // that lie in the folder.
    const std::string path = JoinPath(outputFolder, name);
    std::string bytes;
    if (!WriteObjects(path, objects, context, error))
        return false;
    if (!ReadWholeFile(bytes, path.c_str()))
    {
        error = path + ": the file could not be read back";
        return false;
    }
    // The name without the folder is the one recorded inside the stream. The order of these calls
    // is the order of the files there.
    files.push_back({name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    return true;
}

// Game objects of a description list, with the assets and scripts they use.
bool BuildBundleGameObjects(const Json& list, std::vector<Object*>& objects, BuiltObjects& built,
                            BuildContext& context, std::string& error)
{
    // Only the array type is checked here; each entry is then checked by BuildGameObject.
    if (!list.is_array())
    {
        error = "a bundle's \"scene\" must be an array of game objects";
        return false;
    }
    return BuildDescribedObjects(list, objects, built, context, error);
}

// The manifest object of a manifest bundle, destroyed with the build.
struct BuiltManifest
{
    BuiltManifest() = default;
    BuiltManifest(const BuiltManifest&) = delete;
    BuiltManifest& operator=(const BuiltManifest&) = delete;
    // The manifest is made inside the function that fills it, so this may still be null when that
    // step failed or was never run.
    ~BuiltManifest()
    {
        if (object != nullptr)
            DestroyObjectNow(object);
    }
    AssetBundleManifest* object = nullptr;
};

// Two digits make one byte, the first being the high half: "1f" gives 1 * 16 + 15 = 31. On false
// some bytes may already be written, so the hash must not be used.
bool ParseHash128Text(const std::string& text, Hash128& hash)
{
    if (text.size() != 32)
        return false;
    for (std::size_t i = 0; i < 16; ++i)
    {
        int byte = 0;
        for (std::size_t k = 0; k < 2; ++k)
        {
            const char c = text[2 * i + k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            byte = byte * 16 + digit;
        }
        hash.bytes[i] = static_cast<std::uint8_t>(byte);
    }
    return true;
}

// [{"name", "hash" (32 hex digits, in byte order), "dependencies": [names],
// "variant": bool}]: bundle i gets index i; dependencies name listed bundles.
bool BuildManifest(const Json& list, BuiltManifest& manifest, std::string& error)
{
    if (!list.is_array())
    {
        error = "a bundle's \"manifest\" must be an array of bundles";
        return false;
    }
    // The names of all bundles are collected first, so that a dependency may name a bundle further
    // down in the list.
    std::vector<std::string> names;
    for (const Json& entry : list)
        names.push_back(TextOr(entry, "name", ""));
    manifest.object = static_cast<AssetBundleManifest*>(Object::CreateByClassID(
        AssetBundleManifest::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (manifest.object == nullptr)
    {
        error = "the manifest could not be created";
        return false;
    }
    manifest.object->SetName("AssetBundleManifest");
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        // An entry that is not an object has an empty name from TextOr and is refused here, before
        // the calls below that need an object.
        const Json& entry = list[i];
        if (names[i].empty())
        {
            error = "every bundle of a manifest needs a \"name\"";
            return false;
        }
        AssetBundleNameRecord name;
        name.first = static_cast<std::int32_t>(i);
        name.second.Create(names[i].c_str(), kMemString);
        manifest.object->AssetBundleNames.entries.push_back(name);
        AssetBundleInfoRecord info;
        // The same index is used in the name table, the info table, the dependencies and the
        // variant list; it is the link between them.
        info.first = static_cast<std::int32_t>(i);
        if (!ParseHash128Text(TextOr(entry, "hash", "00000000000000000000000000000000"), info.second.AssetBundleHash))
        {
            error = "the hash of bundle \"" + names[i] + "\" must be 32 hexadecimal digits";
            return false;
        }
        for (const Json& dependency : entry.value("dependencies", Json::array()))
        {
            const auto found = std::find(names.begin(), names.end(),
                                         dependency.is_string() ? dependency.get<std::string>() : std::string());
            if (found == names.end())
            {
                error = "a dependency of bundle \"" + names[i] + "\" is not a bundle of the manifest";
                return false;
            }
            // A dependency is stored as the place of the named bundle. When the list is A, B, C
            // and A depends on C, the entry is 2.
            info.second.AssetBundleDependencies.push_back(static_cast<std::int32_t>(found - names.begin()));
        }
        manifest.object->AssetBundleInfos.entries.push_back(info);
        if (entry.value("variant", false))
            manifest.object->AssetBundlesWithVariant.entries.push_back(static_cast<std::int32_t>(i));
    }
    return true;
}

// What a bundle's audio clip needs from its file: sample rate, channels,
// bits per sample, length in seconds and the engine's compression format
// (0 PCM, 1 Vorbis). False for a file that is neither a PCM WAV file nor an
// Ogg Vorbis stream.
struct AudioFacts
{
    // The starting values matter for WAV files only in part: the format chunk overwrites the first
    // three, while the length and the compression are set once the file was understood.
    std::int32_t frequency = 0;
    std::int32_t channels = 0;
    std::int32_t bits = 16;
    float length = 0.0f;
    std::int32_t compression = 0;
};

// Puts together count bytes, the lowest first: the bytes 0x44 0xAC give 0xAC44, which is 44100.
// count is at most 4, and the caller makes sure that the bytes exist.
std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

bool ReadAudioFacts(const std::string& bytes, AudioFacts& facts)
{
    if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0)
    {
        std::uint32_t dataBytes = 0;
        bool haveFormat = false;
        // Goes from chunk to chunk, since others may lie before or between the two that matter.
        // Each has a four-letter name and a four-byte size in front.
        for (std::size_t at = 12; at + 8 <= bytes.size();)
        {
            const std::uint32_t size = LittleEndian(bytes, at + 4, 4);
            if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16 && at + 8 + 16 <= bytes.size())
            {
                // Only format tag 1, plain PCM, is accepted; a WAV file with another coding is
                // refused and not read as samples.
                if (LittleEndian(bytes, at + 8, 2) != 1)
                    return false;
                facts.channels = std::int32_t(LittleEndian(bytes, at + 10, 2));
                facts.frequency = std::int32_t(LittleEndian(bytes, at + 12, 4));
                facts.bits = std::int32_t(LittleEndian(bytes, at + 22, 2));
                haveFormat = true;
            }
            else if (bytes.compare(at, 4, "data") == 0)
            {
                // Limited to what the file really holds, so a size field that is too large does
                // not lengthen the clip.
                dataBytes = std::min<std::uint32_t>(size, std::uint32_t(bytes.size() - at - 8));
            }
            // Chunks are padded to an even length, and the padding is not counted in the size: one
            // of 5 bytes takes 8 + 5 + 1 = 14.
            at += 8 + std::size_t(size) + (size & 1);
        }
        // One frame holds a sample for each channel. Two channels of 16 bits make 4 bytes, so
        // 176400 data bytes at 44100 Hz are 44100 frames, or one second.
        const std::int64_t frameBytes = std::int64_t(facts.channels) * (facts.bits / 8);
        if (!haveFormat || facts.frequency <= 0 || frameBytes <= 0)
            return false;
        facts.length = float(double(dataBytes / frameBytes) / facts.frequency);
        facts.compression = 0;
        return true;
    }
    // Ogg: the Vorbis identification header in the first page, the length
    // from the last page's granule position (samples per channel).
    const std::size_t header = bytes.find("\x01vorbis");
    const std::size_t lastPage = bytes.rfind("OggS");
    // The header needs 16 bytes: 7 for the packet type and name, 4 for the version, 1 for the
    // channels and 4 for the rate. The page check leaves room for the position field, which ends
    // at byte 14.
    if (bytes.compare(0, 4, "OggS") != 0 || header == std::string::npos ||
        header + 16 > bytes.size() || lastPage == std::string::npos || lastPage + 14 > bytes.size())
        return false;
    facts.channels = std::uint8_t(bytes[header + 11]);
    facts.frequency = std::int32_t(LittleEndian(bytes, header + 12, 4));
    if (facts.channels == 0 || facts.frequency <= 0)
        return false;
    // The 64-bit position is read as two halves, the low one first. Divided by the rate it is the
    // length: 88200 at 44100 Hz gives 2 seconds.
    const std::uint64_t granule = std::uint64_t(LittleEndian(bytes, lastPage + 6, 4)) |
                                  std::uint64_t(LittleEndian(bytes, lastPage + 10, 4)) << 32;
    facts.length = float(double(granule) / facts.frequency);
    facts.bits = 16;
    facts.compression = 1;
    return true;
}

// {"audioClip": {"name", "source"}}: a clip whose data is the file's bytes,
// kept as the bundle's "<file>.resS"; its format and length come from the
// file.
AudioClip* BuildBundleAudioClip(const Json& value, const std::string& name,
                                const std::string& fileName, BuildContext& context,
                                std::string& resource, std::string& error)
{
    // Reads the source and its facts before making an object, so a wrong file costs nothing. The
    // path is used as given and not looked up beside the description.
    const std::string source = TextOr(value, "source", "");
    std::string bytes;
    if (source.empty() || !ReadWholeFile(bytes, source.c_str()))
    {
        error = "the audio file " + source + " could not be read";
        return nullptr;
    }
    AudioFacts facts;
    if (!ReadAudioFacts(bytes, facts))
    {
        error = source + " is neither a PCM WAV file nor an Ogg Vorbis stream";
        return nullptr;
    }
    // resource belongs to the caller and is filled by the first clip, so a text that is not empty
    // shows that this bundle already has one.
    if (!resource.empty())
    {
        error = "a bundle holds one audio clip, whose data is its resource file";
        return nullptr;
    }
    auto* clip = static_cast<AudioClip*>(Object::CreateByClassID(
        AudioClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
    {
        error = "the audio clip " + name + " could not be made";
        return nullptr;
    }
    context.built->AddRoot(*clip);
    clip->Reset();
    clip->SetName(name.c_str());
    clip->m_Frequency = facts.frequency;
    clip->m_Channels = facts.channels;
    clip->m_BitsPerSample = facts.bits;
    clip->m_Length = facts.length;
    clip->m_CompressionFormat = facts.compression;
    clip->m_LoadType = SampleClip::kDecompressOnLoad;
    clip->m_PreloadAudioData = true;
    // The clip points at the resource file inside the bundle's archive: the prefix for the
    // bundle's file, then the file's name with ".resS". BuildBundle writes the data under the same
    // name, so the two have to change together.
    clip->m_Resource.m_Source = GetArchivePathPrefix(fileName) + fileName + ".resS";
    clip->m_Resource.m_Offset = 0;
    clip->m_Resource.m_Size = bytes.size();
    // Moved as the last step, after the size was taken from it. BuildBundle writes these bytes
    // when the assets are done.
    resource = std::move(bytes);
    return clip;
}

// A bundle's table of contents files its assets under lower-cased keys.
std::string LowerCasedKey(std::string key)
{
    // Changes only the letters A to Z. Bytes of other characters are left alone, so the result
    // does not depend on the machine's language settings.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return key;
}

// {"name", "file" | "text"}: a text asset of the bytes of the file (absolute
// or beside the description) or of the text, under that name. Null, with the
// error, when neither is given or the file cannot be read.
TextAsset* BuildDescribedTextAsset(const Json& value, BuildContext& context, std::string& error)
{
    // The name is needed because it is also what the asset is found by. TextOr copes with a value
    // that is not an object, so both checks can share one condition.
    const std::string name = TextOr(value, "name", "");
    if (!value.is_object() || name.empty())
    {
        error = "a \"textAsset\" needs a \"name\"";
        return nullptr;
    }
    std::string text;
    // When both are given, "file" wins and "text" is not looked at.
    if (value.contains("file"))
    {
        // An absolute path, or a path beside the description.
        const std::string file = TextOr(value, "file", "");
        const std::string path =
            file.empty() || file.front() == '/' || context.descriptionFolder.empty()
                ? file
                : context.descriptionFolder + "/" + file;
        if (path.empty() || !ReadWholeFile(text, path.c_str()))
        {
            error = "the text asset's file " + path + " could not be read";
            return nullptr;
        }
    }
    else if (value.contains("text") && value["text"].is_string())
    {
        text = value["text"].get<std::string>();
    }
    else
    {
        error = "a \"textAsset\" needs \"file\" or \"text\"";
        return nullptr;
    }
    auto* textAsset = static_cast<TextAsset*>(Object::CreateByClassID(
        TextAsset::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (textAsset == nullptr)
    {
        error = "the text asset " + name + " could not be made";
        return nullptr;
    }
    context.built->AddRoot(*textAsset);
    textAsset->SetName(name.c_str());
    // The bytes are taken as they are, so a text asset can also carry data that is not text.
    textAsset->SetScriptText(text, 0);
    return textAsset;
}

// A bundle asset that is no game object: {"textAsset": {"name", "file" |
// "text"}}, {"texture": {"name", "png"}} or {"audioClip": {"name",
// "source"}} (its data becomes the bundle's resource file), each named as
// given. Null, with the error, for anything else or a file that cannot be
// read.
Object* BuildBundleAsset(const Json& asset, const std::string& fileName, BuildContext& context,
                         std::string& resource, std::string& error)
{
    // The caller has made sure that one of the three keys is present, so what is neither of the
    // first two is the audio clip.
    const char* const kind = asset.contains("textAsset") ? "textAsset"
                             : asset.contains("texture") ? "texture"
                                                         : "audioClip";
    const Json& value = asset[kind];
    const std::string name = TextOr(value, "name", "");
    if (!value.is_object() || name.empty())
    {
        error = std::string("a bundle's \"") + kind + "\" needs a \"name\"";
        return nullptr;
    }
    if (std::strcmp(kind, "audioClip") == 0)
        return BuildBundleAudioClip(value, name, fileName, context, resource, error);
    if (std::strcmp(kind, "texture") == 0)
    {
        // A PNG is preferred when both are given. Only the file is handed on, so sampling settings
        // of a bundle texture are not read here.
        const char* const fileKey = value.contains("png") ? "png" : "jpg";
        if (!value.contains(fileKey))
        {
            error = "a bundle's \"texture\" needs \"png\": a PNG file (or \"jpg\": a JPEG file)";
            return nullptr;
        }
        // Textures are normally refused in a bundle because the components' ones have no file to
        // go to. This asset is stored by the caller, so the refusal is lifted for this one call.
        context.storesTextures = true;
        Texture2D* texture = BuildDescribedTexture(Json{{fileKey, value[fileKey]}}, context, error);
        context.storesTextures = false;
        if (texture != nullptr)
            texture->SetName(name.c_str());
        return texture;
    }
    return BuildDescribedTextAsset(value, context, error);
}

// {"assetBundleName", "dependencies": [...], then either "file" (the first
// file's name), "assets": [{"path", "gameObject"}] (each asset's preload set
// is its hierarchy, the built assets it refers to and its components'
// scripts; assets may share a path) or [{"textAsset"} | {"texture"}] (see
// BuildBundleAsset; each filed under its name),
// "manifest" (see BuildManifest; the manifest becomes the main asset,
// "assetbundlemanifest") and "resource" (text of the ".resS" file), or
// "scenes": [{"name", "scene": [game objects]}]}.
// Script components in a bundle's assets need the "MonoManager" of the
// description's "managers" (with its "scriptAssemblies"); the managers are
// not written into the bundle.
bool BuildBundle(const Json& whole, const std::string& outputFolder,
                 const std::string& descriptionFolder, std::string& error)
{
    // Works from the whole description, since managers are listed outside the "bundle" section. It
    // builds either a scene bundle or an asset bundle, and both end in the two web streams.
    const Json& description = whole["bundle"];
    if (!description.is_object())
    {
        error = "\"bundle\" must be an object";
        return false;
    }
    BuiltObjects built;
    BuildContext context;
    context.built = &built;
    context.descriptionFolder = descriptionFolder;
    std::vector<Object*> managers;
    if (!BuildManagers(whole, "managers", GlobalGameManager::kClassID, "global manager", managers, built, error))
        return false;
    // The managers serve only to resolve script classes; they are registered for destruction like
    // the rest of the build.
    for (Object* manager : managers)
    {
        if (manager->GetClassID() == MonoManager::kClassID)
            context.monoManager = static_cast<MonoManager*>(manager);
    }
    BuiltBundleContents contents;
    AssetBundle* bundle = contents.bundle;
    if (bundle == nullptr)
    {
        error = "the bundle's table of contents could not be created";
        return false;
    }
    // A missing name is stored as an empty text and is not an error.
    bundle->m_AssetBundleName.Create(TextOr(description, "assetBundleName", "").c_str(), kMemString);
    for (const Json& dependency : description.value("dependencies", Json::array()))
    {
        if (!dependency.is_string())
        {
            error = "\"dependencies\" must be an array of bundle names";
            return false;
        }
        bundle->m_Dependencies.emplace_back();
        bundle->m_Dependencies.back().Create(dependency.get<std::string>().c_str(), kMemString);
    }

    std::vector<WebStreamFile> files;
    std::vector<AssetBundleEntry> entries;
    if (description.contains("scenes"))
    {
        // A streamed-scene bundle: the table of contents in the first scene's
        // shared assets, then a file per scene, all under the first scene's
        // archive folder.
        const Json& scenes = description["scenes"];
        if (!scenes.is_array() || scenes.empty())
        {
            error = "\"scenes\" must be a non-empty array";
            return false;
        }
        // Tells the loader to treat the entries as scenes and not as assets that are loaded by
        // name.
        bundle->m_IsStreamedSceneAssetBundle = true;
        std::vector<std::pair<std::string, std::vector<Object*>>> sceneFiles;
        for (const Json& scene : scenes)
        {
            const std::string name = TextOr(scene, "name", "");
            if (name.empty())
            {
                error = "every scene of a bundle needs a \"name\"";
                return false;
            }
            BuildContext sceneContext;
            sceneContext.built = &built;
            std::vector<Object*> objects;
            if (!BuildBundleGameObjects(scene.value("scene", Json::array()), objects, built,
                                        sceneContext, error))
                return false;
            objects.insert(objects.end(), sceneContext.assets.begin(), sceneContext.assets.end());
            objects.insert(objects.begin(), sceneContext.scripts.begin(), sceneContext.scripts.end());
            // For a scene called Menu the table lists "Assets/Menu.unity", and its objects go into
            // the file "BuildPlayer-Menu".
            entries.push_back({"Assets/" + name + ".unity", {}});
            sceneFiles.emplace_back("BuildPlayer-" + name, objects);
        }
        // The table is written once, after all scenes are listed in it. For a first scene called
        // Menu it goes into "BuildPlayer-Menu.sharedAssets", ahead of the scene files.
        bundle->SetContainer(entries);
        if (!AddBundleFile(outputFolder, sceneFiles.front().first + ".sharedAssets", {bundle},
                           BuildContext(), files, error))
            return false;
        for (const auto& [name, objects] : sceneFiles)
        {
            if (!AddBundleFile(outputFolder, name, objects, context, files, error))
                return false;
        }
    }
    else
    {
        const std::string fileName = TextOr(description, "file", "");
        // The name has to contain one of the two markers; where in the name is not checked.
        if (fileName.find("CAB") == std::string::npos &&
            fileName.find("CustomAssetBundle") == std::string::npos)
        {
            error = "a bundle's \"file\" must name a \"CAB\" or \"CustomAssetBundle\" file";
            return false;
        }
        // Each asset is a game object hierarchy; its preload slice lists the
        // hierarchy's objects.
        std::vector<Object*> objects;
        std::string audioResource;
        for (const Json& asset : description.value("assets", Json::array()))
        {
            if (asset.is_object() && (asset.contains("textAsset") || asset.contains("texture") ||
                                      asset.contains("audioClip")))
            {
                Object* made = BuildBundleAsset(asset, fileName, context, audioResource, error);
                if (made == nullptr)
                    return false;
                // A single object needs no search for dependencies, so its slice of the preload
                // table is one entry long and starts at the table's present end.
                AssetInfo info;
                info.preloadIndex = static_cast<std::int32_t>(bundle->m_PreloadTable.size());
                info.preloadSize = 1;
                info.asset = PPtr<Object>(made);
                bundle->m_PreloadTable.push_back(PPtr<Object>(made));
                entries.push_back({LowerCasedKey(made->GetName()), info});
                objects.push_back(made);
                continue;
            }
            const std::string path = TextOr(asset, "path", "");
            if (path.empty() || !asset.contains("gameObject"))
            {
                error = "every asset of a bundle needs a \"path\" and a \"gameObject\"";
                return false;
            }
            // Marks where this asset's objects begin in the common list; what follows works on the
            // part from here to the end.
            const std::size_t first = objects.size();
            if (!BuildDescribedObjects(Json::array({asset["gameObject"]}), objects, built, context,
                                       error))
                return false;
            // As in a scene: a script field naming a later object of the
            // hierarchy would otherwise load before it and read null.
            std::vector<Object*> hierarchy(objects.begin() + static_cast<std::ptrdiff_t>(first), objects.end());
            // Works on a copy of this asset's part, so earlier assets keep their places. The root
            // game object stays first, and objects[first] below relies on that.
            StoreScriptComponentsLast(hierarchy, context);
            std::copy(hierarchy.begin(), hierarchy.end(), objects.begin() + static_cast<std::ptrdiff_t>(first));
            AssetInfo info;
            info.preloadIndex = static_cast<std::int32_t>(bundle->m_PreloadTable.size());
            info.asset = PPtr<Object>(objects[first]);
            // The slice is built in three parts: the hierarchy, the built assets it refers to, and
            // its scripts. They have to follow one another in the table, since the loader sees
            // only a start and a length.
            for (std::size_t i = first; i < objects.size(); ++i)
                bundle->m_PreloadTable.push_back(PPtr<Object>(objects[i]));
            // The built assets the hierarchy refers to (materials of its
            // renderers and of its scripts' fields) load with it.
            std::set<InstanceID> dependencies;
            for (std::size_t i = first; i < objects.size(); ++i)
                CollectReferencedObjects(*objects[i], dependencies);
            // context.assets holds what all assets so far have made, so the references decide
            // which of them belong here. An asset that two hierarchies share appears in both
            // slices.
            for (Object* dependency : context.assets)
            {
                if (dependencies.count(dependency->GetInstanceID()) != 0)
                    bundle->m_PreloadTable.push_back(PPtr<Object>(dependency));
            }
            // The scripts of the hierarchy's script components belong to the
            // set too: loading sorts them first so the components can be made.
            std::vector<InstanceID> scripts;
            for (std::size_t i = first; i < objects.size(); ++i)
            {
                const auto* behaviour = dynamic_cast<const MonoBehaviour*>(objects[i]);
                const InstanceID script = behaviour != nullptr ? behaviour->GetScriptInstanceID() : 0;
                // Several components of one class share a script, which is listed once. An ID of 0
                // means that the object is not a script component or has no script.
                if (script != 0 && std::find(scripts.begin(), scripts.end(), script) == scripts.end())
                    scripts.push_back(script);
            }
            for (const InstanceID script : scripts)
                bundle->m_PreloadTable.push_back(PPtr<Object>(script));
            // Everything that was added since preloadIndex belongs to the slice. If the table had
            // 4 entries and now has 10, the start is 4 and the size 6.
            info.preloadSize = static_cast<std::int32_t>(bundle->m_PreloadTable.size()) - info.preloadIndex;
            entries.push_back({LowerCasedKey(path), info});
        }
        BuiltManifest manifest;
        if (description.contains("manifest"))
        {
            if (!BuildManifest(description["manifest"], manifest, error))
                return false;
            AssetInfo info;
            info.preloadIndex = static_cast<std::int32_t>(bundle->m_PreloadTable.size());
            info.preloadSize = 1;
            info.asset = PPtr<Object>(manifest.object);
            bundle->m_PreloadTable.push_back(PPtr<Object>(manifest.object));
            // Put in front of the others so that it becomes the main asset below. Its preload
            // index stays valid, because that points into the preload table and not into this
            // list.
            entries.insert(entries.begin(), {"assetbundlemanifest", info});
            objects.push_back(manifest.object);
        }
        bundle->SetContainer(entries);
        // The first entry is the main asset; a bundle without assets has none.
        if (!entries.empty())
            bundle->m_MainAsset = entries.front().second;
        // The table of contents comes first and so has path ID 1. Scripts and shaders follow
        // before the objects that need them, and the components' assets close the file.
        std::vector<Object*> fileObjects = {bundle};
        fileObjects.insert(fileObjects.end(), context.scripts.begin(), context.scripts.end());
        // Source shaders of the assets' materials are stored with them.
        fileObjects.insert(fileObjects.end(), context.shaders.begin(), context.shaders.end());
        fileObjects.insert(fileObjects.end(), objects.begin(), objects.end());
        fileObjects.insert(fileObjects.end(), context.assets.begin(), context.assets.end());
        if (!AddBundleFile(outputFolder, fileName, fileObjects, context, files, error))
            return false;
        if (description.contains("resource") && !audioResource.empty())
        {
            error = "a bundle with an audio clip takes no \"resource\" text";
            return false;
        }
        // The file is written for a described text even when that is empty, and for audio when a
        // clip supplied data. Both cannot occur together, as the check above refuses it.
        if (description.contains("resource") || !audioResource.empty())
        {
            const std::string text =
                audioResource.empty() ? TextOr(description, "resource", "") : audioResource;
            const std::string name = fileName + ".resS";
            if (!WriteWholeFile(text.data(), text.size(), JoinPath(outputFolder, name).c_str()))
            {
                error = name + ": the file could not be written";
                return false;
            }
            files.push_back({name, std::vector<std::uint8_t>(text.begin(), text.end())});
        }
    }

    // Both forms are made from the same list of files in memory, one as it is and one compressed,
    // so they unpack to the same contents.
    const std::vector<std::uint8_t> stored = WriteStoredWebStream(files);
    std::vector<std::uint8_t> compressed;
    if (!WriteCompressedWebStream(files, compressed, error))
        return false;
    const std::string storedPath = JoinPath(outputFolder, "bundle.orvixraw");
    const std::string compressedPath = JoinPath(outputFolder, "bundle.orvixweb");
    if (!WriteWholeFile(stored.data(), stored.size(), storedPath.c_str()) ||
        !WriteWholeFile(compressed.data(), compressed.size(), compressedPath.c_str()))
    {
        error = "the web streams could not be written to " + outputFolder;
        return false;
    }
    return true;
}
// One scene of a description: its "prefabs" (into its shared assets file)
// and its "scene" after the scene managers already in sceneObjects, written
// into each of sceneFiles, the first prefixed with mainDataPrefix's objects
// when given (the first scene's "mainData"); the shared assets file is
// context.sharedAssetsFile.
bool WriteSceneFiles(const Json& description, std::vector<Object*>& sceneObjects,
                     const std::vector<Object*>* mainDataPrefix,
                     const std::vector<std::string>& sceneFiles, BuiltObjects& built,
                     BuildContext& context, const std::string& outputFolder, std::string& error)
{
    // Fonts first: the prefabs' and the scene's texts name them.
    if (!BuildSceneBitmapFonts(description, context, error))
        return false;
    // Prefabs before the scene, whose fields name them: hierarchies stored
    // in the shared assets file with their scripts and the assets they name,
    // never part of the scene (Instantiate copies them).
    const Json prefabs = description.value("prefabs", Json::array());
    // Fonts were built before this point, and prefabs come before the scene. Each step fills the
    // context with what the next one may name.
    if (!prefabs.is_array())
    {
        error = "\"prefabs\" must be an array of game objects";
        return false;
    }
    std::vector<Object*> prefabObjects;
    // The last argument marks the list as prefabs, which makes its top-level objects findable for
    // {"prefab"} references, here and in the scene.
    if (!BuildDescribedObjects(prefabs, prefabObjects, built, context, error, true))
        return false;
    // A {"prefab"} path takes the first match, so two equal names would make the second
    // unreachable. Each pair is compared once.
    for (std::size_t i = 0; i < context.prefabRoots.size(); ++i)
    {
        for (std::size_t j = 0; j < i; ++j)
        {
            if (std::strcmp(context.prefabRoots[i]->GetName(), context.prefabRoots[j]->GetName()) ==
                0)
            {
                error = std::string("two prefabs are named \"") +
                        context.prefabRoots[i]->GetName() + "\"";
                return false;
            }
        }
    }
    // The final order is scripts, field assets, objects, script components, then the other assets.
    // The insertions at the front therefore run in reverse: field assets first, scripts after
    // them.
    StoreScriptComponentsLast(prefabObjects, context);
    prefabObjects.insert(prefabObjects.end(), context.assets.begin(), context.assets.end());
    prefabObjects.insert(prefabObjects.begin(), context.fieldAssets.begin(),
                         context.fieldAssets.end());
    prefabObjects.insert(prefabObjects.begin(), context.scripts.begin(), context.scripts.end());
    // These objects now belong to the shared assets file. With the lists empty, the scene makes
    // its own scripts and assets and stores none of them twice.
    context.assets.clear();
    context.fieldAssets.clear();
    context.scripts.clear();
    // The lists keep their addresses after being cleared, so remembered entries would look as if
    // they were in the scene's lists and would be handed out from the wrong file.
    context.describedClips.clear();
    context.namedMaterials.clear();

    const Json scene = description.value("scene", Json::array());
    if (!scene.is_array())
    {
        error = "\"scene\" must be an array of game objects";
        return false;
    }
    // The scene's managers are already in the list. The number marks the place behind them, where
    // the field assets go later.
    const std::size_t sceneManagerCount = sceneObjects.size();
    if (!BuildDescribedObjects(scene, sceneObjects, built, context, error))
        return false;
    StoreScriptComponentsLast(sceneObjects, context);

    // The assets components refer to are stored with the scene; those that
    // script fields name before the game objects.
    sceneObjects.insert(sceneObjects.end(), context.assets.begin(), context.assets.end());
    // This insertion has to come before the two at the front, which shift the list and would make
    // the counted place wrong. The result is scripts, shaders, managers, field assets, objects,
    // script components and assets.
    sceneObjects.insert(sceneObjects.begin() + static_cast<std::ptrdiff_t>(sceneManagerCount),
                        context.fieldAssets.begin(), context.fieldAssets.end());
    sceneObjects.insert(sceneObjects.begin(), context.shaders.begin(), context.shaders.end());
    sceneObjects.insert(sceneObjects.begin(), context.scripts.begin(), context.scripts.end());
    PreloadData* preload = static_cast<PreloadData*>(Object::CreateByClassID(
        PreloadData::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (preload == nullptr)
    {
        error = "the preload list could not be created";
        return false;
    }
    built.AddRoot(*preload);
    preload->Reset();
    // Clips are shared assets, loaded with the scene through the preload list.
    std::vector<Object*> sharedAssets = {preload};
    // Each shared object is entered both in the preload list, which brings it in with the scene,
    // and in the file's list. The preload object itself is first there and so has path ID 1; the
    // first clip has 2.
    for (const auto& [name, clip] : context.clips)
    {
        preload->m_Assets.emplace_back();
        preload->m_Assets.back() = clip;
        sharedAssets.push_back(clip);
    }
    // The order clips, controllers, textures, fonts, prefabs also puts a controller behind the
    // clips it plays.
    for (AnimatorController* controller : context.controllers)
    {
        preload->m_Assets.emplace_back();
        preload->m_Assets.back() = controller;
        sharedAssets.push_back(controller);
    }
    for (const auto& [path, texture] : context.textures)
    {
        preload->m_Assets.emplace_back();
        preload->m_Assets.back() = texture;
        sharedAssets.push_back(texture);
    }
    for (Object* object : context.bitmapFontAssets)
    {
        preload->m_Assets.emplace_back();
        preload->m_Assets.back() = object;
        sharedAssets.push_back(object);
    }
    for (Object* object : prefabObjects)
    {
        preload->m_Assets.emplace_back();
        preload->m_Assets.back() = object;
        sharedAssets.push_back(object);
    }
    // The scene's references into the shared assets, by place there.
    for (std::size_t i = 1; i < sharedAssets.size(); ++i)
        context.sharedAssetReferences.emplace_back(sharedAssets[i]->GetInstanceID(),
                                                   static_cast<std::int64_t>(i + 1));
    // The prefabs' materials name the built-in shaders too.
    BuildContext sharedContext;
    sharedContext.sharedAssetsFile = context.sharedAssetsFile;
    // The file of shared assets gets a context of its own. Giving it the scene's list of shared
    // references would map its own objects as external ones; only the links to built-in shaders
    // are taken over, and only when something may use them.
    if (!prefabObjects.empty() || !context.bitmapFontAssets.empty())
        sharedContext.builtinReferences = context.builtinReferences;
    // The main data file starts with the global managers and the mapped assets, followed by the
    // first scene. The copy keeps sceneObjects unchanged for the files below.
    if (mainDataPrefix != nullptr)
    {
        std::vector<Object*> mainData = *mainDataPrefix;
        mainData.insert(mainData.end(), sceneObjects.begin(), sceneObjects.end());
        if (!WriteObjects(JoinPath(outputFolder, sceneFiles.front()), mainData, context, error))
            return false;
    }
    // The same objects may be written again here with other path IDs: behind a prefix of 10 the
    // first scene object is 11, in "level0" it is 1. WriteObjects numbers each file on its own.
    for (std::size_t i = mainDataPrefix != nullptr ? 1 : 0; i < sceneFiles.size(); ++i)
    {
        if (!WriteObjects(JoinPath(outputFolder, sceneFiles[i]), sceneObjects, context, error))
            return false;
    }
    return WriteObjects(JoinPath(outputFolder, context.sharedAssetsFile), sharedAssets,
                        sharedContext, error);
}
} // namespace

void StartPlayerDataBuilderEngine()
{
    // BuildPlayerData does not call this itself, so the engine has to be started before the first
    // build, on the thread that does the building. Further calls return at once.
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    // Comes first, so that the steps below already run on a known main thread.
    SetMainThreadID();
    MemoryRouter& router = GetMemoryRouter();
    // A program that has set up its allocators itself keeps them; otherwise they are made here,
    // before the first engine object needs memory.
    if (!router.AreDefaultAllocatorsMade())
        router.ThreadInitialize(0);
    RunStartupCallbacks();
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    RegisterEngineClasses();
    // Classes are registered, then initialised, and only then are the manager and message tables
    // built, because those are made from the registered classes. The steps depend on their order.
    InitializeAllClasses();
    BuildGlobalManagerTable();
    CreateMessageDispatchTable();
    PostInitializeAllClasses();
    BuildMessageDispatchTable();
}

void ReleaseUnreachableScriptValues()
{
    // Without a running script runtime there is nothing to collect, as in a build that had no
    // script components.
    if (!ScriptRuntimeIsStarted())
        return;
#if !defined(__SANITIZE_THREAD__)
    // The collector is conservative: a few rounds for stale words. (Under
    // ThreadSanitizer it cannot stop the other attached threads reliably,
    // and nothing checks leaks there.)
    for (int round = 0; round < 3; ++round)
    {
        // Collecting and waiting alternate, because a finalizer may let go of further values that
        // only the next round can find.
        ScriptGCCollect();
        ScriptGCWaitForPendingFinalizers();
    }
#endif
}

bool BuildPlayerData(const std::string& descriptionText, const std::string& outputFolder,
                     std::string& error, const std::string& descriptionFolder)
{
    // The third argument turns exceptions off: a text that cannot be parsed gives a discarded
    // value, which is tested on the next line together with a top level that is no object.
    const Json description = Json::parse(descriptionText, nullptr, false);
    if (description.is_discarded() || !description.is_object())
    {
        error = "the description is not a JSON object";
        return false;
    }
    // The folder is made for both kinds of build, and before the description is worked on, because
    // audio clips write their copies while components are built.
    if (!CreateDirectoryRecursive(outputFolder))
    {
        error = "cannot create the folder " + outputFolder;
        return false;
    }
    // The bundle form takes over completely; the scene keys beside it are not used then.
    if (description.contains("bundle"))
        return BuildBundle(description, outputFolder, descriptionFolder, error);

    // Declared before the context that points to it. It goes last and destroys the objects on each
    // way out, success included, since the files are what remains.
    BuiltObjects built;
    BuildContext context;
    context.built = &built;
    context.outputFolder = outputFolder;
    context.descriptionFolder = descriptionFolder;
    context.storesTextures = true;
    std::vector<Object*> managers;
    if (!BuildManagers(description, "managers", GlobalGameManager::kClassID, "global manager",
                       managers, built, error))
        return false;
    // PrepareScripting needs this manager. It stays null when the list has none, and that becomes
    // an error only when a script component is met.
    for (Object* manager : managers)
    {
        if (manager->GetClassID() == MonoManager::kClassID)
            context.monoManager = static_cast<MonoManager*>(manager);
    }
    if (!MapShaderNames(description.value("shaderNames", Json::object()), managers, context, error))
        return false;
    // Filled apart from the scene's own lists, because these shaders are written behind the
    // managers in the main data file. The same goes for the textures below.
    std::vector<Object*> mainDataShaders;
    if (!MapShaderSources(description.value("shaderSources", Json::array()), managers, context,
                          mainDataShaders, error))
        return false;
    std::vector<Object*> mainDataTextures;
    if (!MapResources(description.value("resources", Json::array()), managers, context,
                      mainDataTextures, error))
        return false;
    // The scene's own managers come first in its objects.
    std::vector<Object*> sceneObjects;
    if (!BuildManagers(description, "sceneManagers", LevelGameManager::kClassID, "scene manager",
                       sceneObjects, built, error))
        return false;
    // Clips first, so that components can name them; the shared assets file
    // holds the preload list, then the clips.
    const Json clips = description.value("clips", Json::array());
    if (!clips.is_array())
    {
        error = "\"clips\" must be an array of clips";
        return false;
    }
    // Filed under the name the object carries, which is how components and controllers ask for a
    // clip.
    for (const Json& clipDescription : clips)
    {
        AnimationClip* clip = BuildClip(clipDescription, built, error);
        if (clip == nullptr)
            return false;
        context.clips.emplace_back(clip->GetName(), clip);
    }
    // Controllers after the clips they play.
    const Json controllers = description.value("controllers", Json::array());
    if (!controllers.is_array())
    {
        error = "\"controllers\" must be an array of controllers";
        return false;
    }
    for (const Json& controllerDescription : controllers)
    {
        AnimatorController* controller =
            BuildController(controllerDescription, context, built, error);
        if (controller == nullptr)
            return false;
        context.controllers.push_back(controller);
    }
    // The managers come first in the main data, then what the ScriptMapper and the ResourceManager
    // refer to; WriteSceneFiles adds the first scene behind them.
    std::vector<Object*> mainData = managers;
    mainData.insert(mainData.end(), mainDataShaders.begin(), mainDataShaders.end());
    mainData.insert(mainData.end(), mainDataTextures.begin(), mainDataTextures.end());
    const Json laterScenes = description.value("laterScenes", Json::array());
    if (!laterScenes.is_array() ||
        !std::all_of(laterScenes.begin(), laterScenes.end(),
                     [](const Json& scene) { return scene.is_object(); }))
    {
        error = "\"laterScenes\" must be an array of scene descriptions";
        return false;
    }
    // Read again here, because the scene names are needed for the count even when the managers do
    // not include BuildSettings.
    const Json buildSettings = description.value("buildSettings", Json::object());
    const Json sceneNames =
        buildSettings.is_object() ? buildSettings.value("scenes", Json::array()) : Json();
    // Two later scenes need three names, since the first scene is counted too. Without later
    // scenes the number of names is not checked.
    if (!laterScenes.empty() && (!sceneNames.is_array() || sceneNames.size() != laterScenes.size() + 1))
    {
        error = "\"buildSettings\" must name one scene more than \"laterScenes\" describes";
        return false;
    }
    // Without later scenes "level0" repeats the first scene; with them it
    // is build index 1, as the build settings number the files.
    const std::vector<std::string> firstSceneFiles =
        laterScenes.empty() ? std::vector<std::string>{"mainData", "level0"}
                            : std::vector<std::string>{"mainData"};
    // The first scene is written completely, with its shared assets file, before the first later
    // scene is built.
    if (!WriteSceneFiles(description, sceneObjects, &mainData, firstSceneFiles, built, context,
                         outputFolder, error))
        return false;
    for (std::size_t i = 0; i < laterScenes.size(); ++i)
    {
        const Json& later = laterScenes[i];
        // These belong to the main data or to the first scene's shared assets. Refusing them by
        // name keeps a described clip from being dropped unnoticed.
        for (const char* field : {"managers", "clips", "controllers", "shaderSources", "resources"})
        {
            if (later.contains(field))
            {
                error = std::string("a later scene takes only \"sceneManagers\", \"bitmapFonts\", "
                                    "\"prefabs\" and \"scene\", not \"") +
                        field + "\"";
                return false;
            }
        }
        // Each scene file is read on its own: its own scripts, assets and
        // shared assets file.
        BuildContext sceneContext;
        // Objects of all scenes share one owner and stay alive until the build ends, while the
        // lists of assets, scripts and names start empty for each scene.
        sceneContext.built = &built;
        sceneContext.outputFolder = outputFolder;
        sceneContext.descriptionFolder = descriptionFolder;
        sceneContext.storesTextures = true;
        // Later scenes resolve their script classes through the first scene's manager, as they
        // cannot list managers of their own.
        sceneContext.monoManager = context.monoManager;
        sceneContext.scriptingReady = context.scriptingReady;
        // For the first later scene i is 0: its objects go to "level0" and its shared assets to
        // "sharedassets1.assets". The second uses "level1" and "sharedassets2.assets".
        sceneContext.sharedAssetsFile = "sharedassets" + std::to_string(i + 1) + ".assets";
        std::vector<Object*> laterObjects;
        // Null is passed for the main data, so all the files of a later scene hold the scene
        // alone. The number in the message below counts the later scenes from 1.
        if (!BuildManagers(later, "sceneManagers", LevelGameManager::kClassID, "scene manager",
                           laterObjects, built, error) ||
            !WriteSceneFiles(later, laterObjects, nullptr, {"level" + std::to_string(i)}, built,
                             sceneContext, outputFolder, error))
        {
            error = "later scene " + std::to_string(i + 1) + ": " + error;
            return false;
        }
    }
    return true;
}
