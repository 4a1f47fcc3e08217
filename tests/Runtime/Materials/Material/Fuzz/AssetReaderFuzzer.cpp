// libFuzzer target over the graphics asset readers that take files from
// bundles: the first byte picks the class (material, shader, shader name map,
// render texture, cubemap, volume texture, sprite, asset bundle, bundle
// manifest, procedural material, procedural texture) and the byte order, the
// rest is read as that object's record and then checked as the loader checks
// it.
// Built only with ORVIX_FUZZ (clang).
#include "tests/Runtime/Materials/Procedural/ProceduralClasses.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
// Material, Shader, ScriptMapper, RenderTexture, Cubemap, Texture3D, Sprite,
// AssetBundle, AssetBundleManifest, ProceduralMaterial, ProceduralTexture.
constexpr int kClassIDs[] = {21, 48, 94, 84, 89, 117, 213, 142, 290, 185, 186};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Before the engine starts: the player registers neither procedural class.
    static const bool s_Registered = (RegisterProceduralClassesOnce(), true);
    (void)s_Registered;
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
