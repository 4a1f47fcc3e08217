/*
 * Gives the rotation effects one shared drawing routine and keeps two older blit entry points
 * alive. ApplyDistortion first corrects its parameters for a flipped source, then loads them into
 * the caller's material and blits. The legacy functions forward straight to Graphics::Blit, and
 * their registration marks them obsolete with a message naming the replacement.
 */
#include "Scripts/Game/ImageEffects/Drawing/ImageEffectUtility.h"

#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

namespace Kelvandor::ImageEffects
{
void ImageEffectUtility::ApplyDistortion(OrvixEngine::Material* material,
                                         OrvixEngine::Texture* source,
                                         OrvixEngine::RenderTexture* destination, float angle,
                                         OrvixEngine::Vector2 center, OrvixEngine::Vector2 radius)
{
    // A negative texel height marks a source stored upside down. Mirroring reverses the sense of
    // rotation and moves the centre, so an angle of 50 becomes -50 and a centre y of 0.3 becomes
    // 0.7. This must precede the uploads below, which all use the corrected values.
    if (ScriptNullCheck(source)->get_texelSize().y < 0.0f)
    {
        angle = -angle;
        center.y = 1.0f - center.y;
    }
    OrvixEngine::Material* target = ScriptNullCheck(material);
    // A pure rotation about z, without translation or scale; the centre travels separately in
    // _CenterRadius. Euler takes the angle in degrees.
    target->SetMatrix(ORVIX_STR("_RotationMatrix"),
                      OrvixEngine::Matrix4x4::TRS(OrvixEngine::Vector3{0.0f, 0.0f, 0.0f},
                                                  OrvixEngine::Quaternion::Euler(0.0f, 0.0f, angle),
                                                  OrvixEngine::Vector3{1.0f, 1.0f, 1.0f}));
    target->SetVector(ORVIX_STR("_CenterRadius"),
                      OrvixEngine::Vector4{center.x, center.y, radius.x, radius.y});
    // The same angle in radians, unlike the degrees used for the matrix: 50 degrees is sent as
    // about 0.873. The sign matches the matrix because both come after the flip.
    target->SetFloat(ORVIX_STR("_Angle"), angle * 0.017453292f);
    OrvixEngine::Graphics::Blit(source, destination, target);
}

void ImageEffectUtility::LegacyBlit(OrvixEngine::Texture* source,
                                    OrvixEngine::RenderTexture* destination)
{
    OrvixEngine::Graphics::Blit(source, destination);
}

// The material goes on without a null check here, and no pass index is given.
void ImageEffectUtility::LegacyBlitWithMaterial(OrvixEngine::Texture* source,
                                                OrvixEngine::RenderTexture* destination,
                                                OrvixEngine::Material* material)
{
    OrvixEngine::Graphics::Blit(source, destination, material);
}

namespace
{
// Builds the attribute for the registration below, which takes the function's address and not a
// finished object.
System::Object* LegacyBlitObsolete()
{
    return ScriptNew<System::ObsoleteAttribute>(
        ORVIX_STR("Use Graphics.Blit(source,dest) instead"));
}

System::Object* LegacyBlitWithMaterialObsolete()
{
    return ScriptNew<System::ObsoleteAttribute>(
        ORVIX_STR("Use Graphics.Blit(source, destination, material) instead"));
}

ORVIX_SCRIPT_CLASS(ImageEffectUtility, kGameImage, kImageEffectsNamespace)
{
    ORVIX_METHODS(ApplyDistortion);
    // The legacy pair is registered method by method so that each can carry its own obsolete
    // message; ApplyDistortion needs no attribute and uses the short form.
    builder.Method<&ImageEffectUtility::LegacyBlit>("LegacyBlit")
        .Attribute<System::ObsoleteAttribute>(&LegacyBlitObsolete);
    builder.Method<&ImageEffectUtility::LegacyBlitWithMaterial>("LegacyBlitWithMaterial")
        .Attribute<System::ObsoleteAttribute>(&LegacyBlitWithMaterialObsolete);
}
} // namespace
} // namespace Kelvandor::ImageEffects
