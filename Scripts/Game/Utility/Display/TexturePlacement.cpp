/*
 * Recomputes where textures sit and writes the result to a material or a GUI inset. The animator
 * compares its inputs with the last applied ones and skips the write when they match. The window
 * projects its own bounds and those of the reference object to the screen, then expresses the
 * first as a scale and offset within the second. The GUI scaler derives a size factor from the
 * camera's pixel width on every update.
 */
#include "Scripts/Game/Utility/Display/TexturePlacement.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Bounds.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GUIElement.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Gizmos.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Texture.h"

namespace Kelvandor
{
using OrvixEngine::Matrix4x4;
using OrvixEngine::Quaternion;
using OrvixEngine::Renderer;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;

void TextureMatrixAnimator::Start()
{
    ApplyTextureMatrix(UtilityNames::TextureMatrixProperty(), offset, rotation, tiling);
}

void TextureMatrixAnimator::Update()
{
    ApplyTextureMatrix(UtilityNames::TextureMatrixProperty(), offset, rotation, tiling);
}

void TextureMatrixAnimator::ApplyTextureMatrix(System::String* propertyName, Vector2 newOffset,
                                               float newRotation, Vector2 newTiling)
{
    // The pivot is not compared, so a new pivot takes effect together with the next change of
    // offset, rotation or tiling.
    if (newOffset == lastOffset && newRotation == lastRotation && newTiling == lastTiling)
        return;
    // The product below acts from right to left: move d to the origin, scale and rotate, add the
    // offset, move back by d. Point d thus lands on the pivot at any rotation. With pivot (0.5,
    // 0.5), offset (0.25, 0), no rotation and tiling 2, point (0.25, 0.5) maps to (0.5, 0.5) and
    // (0.75, 0.5) maps to (0.75, 0.5).
    const Vector2 d = pivot - newOffset;
    const Matrix4x4 toPivot =
        Matrix4x4::TRS(Vector3{-d.x, -d.y, 0.0f}, Quaternion::get_identity(), Vector3::get_one());
    // Tiling divides, so both components must be nonzero. The zero z scale discards the third
    // coordinate.
    const Matrix4x4 placed = Matrix4x4::TRS(Vector3{newOffset.x, newOffset.y, 0.0f},
                                            Quaternion::Euler(0.0f, 0.0f, newRotation),
                                            Vector3{1.0f / newTiling.x, 1.0f / newTiling.y, 0.0f});
    const Matrix4x4 back =
        Matrix4x4::TRS(Vector3{d.x, d.y, 0.0f}, Quaternion::get_identity(), Vector3::get_one());
    ScriptNullCheck(ScriptNullCheck(GetComponent<Renderer>())->get_sharedMaterial())
        ->SetMatrix(propertyName, back * placed * toPivot);
    // The values are remembered only after the write. If a null check above raises, the next call
    // tries again.
    lastOffset = newOffset;
    lastRotation = newRotation;
    lastTiling = newTiling;
}

// Called at start and after every placement, so a texture changed on the reference object shows up
// here too.
void ScreenTextureWindow::CopyTexture()
{
    Renderer* reference =
        ScriptNullCheck(ScriptNullCheck(referenceObject)->GetComponent<Renderer>());
    OrvixEngine::Texture* texture = ScriptNullCheck(reference->get_material())->get_mainTexture();
    ScriptNullCheck(ScriptNullCheck(GetComponent<Renderer>())->get_material())
        ->set_mainTexture(texture);
}

void ScreenTextureWindow::Update()
{
    OrvixEngine::Camera* camera = ScriptNullCheck(viewCamera);
    Renderer* own = ScriptNullCheck(GetComponent<Renderer>());
    Renderer* reference =
        ScriptNullCheck(ScriptNullCheck(referenceObject)->GetComponent<Renderer>());
    OrvixEngine::Bounds ownBounds = own->get_bounds();
    OrvixEngine::Bounds referenceBounds = reference->get_bounds();
    // Two opposite corners stand for each whole box, which suits flat objects that face the camera
    // squarely along a world axis.
    const Vector3 m0 = camera->WorldToScreenPoint(ownBounds.get_min());
    const Vector3 m1 = camera->WorldToScreenPoint(ownBounds.get_max());
    const Vector3 r0 = camera->WorldToScreenPoint(referenceBounds.get_min());
    const Vector3 r1 = camera->WorldToScreenPoint(referenceBounds.get_max());
    // These widths keep their sign. If the view mirrors both boxes, numerator and divisor turn
    // negative together and the scale stays positive. The reference must cover a nonzero width and
    // height on screen.
    const float rw = r1.x - r0.x;
    const float rh = r1.y - r0.y;
    OrvixEngine::Material* material = ScriptNullCheck(own->get_material());
    // If the reference spans pixels 100 to 500 and this object 200 to 300, scale and offset are
    // both 100 / 400 = 0.25: a quarter of the texture, starting a quarter of the way in.
    material->set_mainTextureScale(Vector2{(m1.x - m0.x) / rw, (m1.y - m0.y) / rh});
    material->set_mainTextureOffset(Vector2{(m0.x - r0.x) / rw, (m0.y - r0.y) / rh});
    CopyTexture();
}

void ScreenTextureWindow::OnDrawGizmos()
{
    OrvixEngine::Bounds bounds = ScriptNullCheck(GetComponent<Renderer>())->get_bounds();
    OrvixEngine::Gizmos::set_color(OrvixEngine::Color::get_red());
    OrvixEngine::Gizmos::DrawWireCube(bounds.get_center(), bounds.get_size());
    OrvixEngine::Gizmos::set_color(OrvixEngine::Color::get_green());
    // The small spheres mark the two corners that Update projects.
    OrvixEngine::Gizmos::DrawWireSphere(bounds.get_min(), 0.1f);
    OrvixEngine::Gizmos::DrawWireSphere(bounds.get_max(), 0.1f);
}

void GuiTextureScaler::FitInset()
{
    // The field is overwritten on each call, so a value set from outside does not last. A width of
    // 1920 gives 0.5, and a texture 512 wide is then shown 256 wide.
    insetScale = ScriptNullCheck(guiCamera)->get_pixelRect().width / 3840.0f;
    OrvixEngine::GUITexture* shown = ScriptNullCheck(GetComponent<OrvixEngine::GUITexture>());
    OrvixEngine::Texture* texture = ScriptNullCheck(shown->get_texture());
    // The inset is read first so that its position survives; only the size is replaced.
    OrvixEngine::Rect inset = shown->get_pixelInset();
    inset.width = static_cast<float>(texture->get_width()) * insetScale;
    inset.height = static_cast<float>(texture->get_height()) * insetScale;
    shown->set_pixelInset(inset);
}

namespace
{
ORVIX_SCRIPT_CLASS(TextureMatrixAnimator, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(offset, tiling, rotation, pivot);
    ORVIX_PRIVATE_FIELDS(lastOffset, lastTiling, lastRotation);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update, ApplyTextureMatrix);
}
ORVIX_SCRIPT_CLASS(ScreenTextureWindow, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(viewCamera, referenceObject);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update, OnDrawGizmos, OnEnable, CopyTexture);
}
ORVIX_SCRIPT_CLASS(GuiTextureScaler, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(guiCamera, insetScale);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Update, FitInset);
}
} // namespace
} // namespace Kelvandor
