// Registers the engine's tweenable properties with the tween kit: each a
// getter and setter pair of the scripting API, failing (so the kit drops
// the tween) once the engine object is gone.
#include "Scripts/Game/Foundation/TweenTargets.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/TweenKit/TweenAccessors.h"
#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <cstring>

namespace Kelvandor
{
namespace
{
using OrvixEngine::Quaternion;
using OrvixEngine::Vector3;
using TweenKit::TweenAccessors;

// A property of V (a float or a value of 2-4 floats) through C's getter and
// setter.
template <class C, class V, V (C::*Get)(), void (C::*Set)(V)> struct MemberAccessor
{
    // The cast is unchecked. It holds because Register ties this function to C's script class, so
    // the kit must pass only targets of that class.
    static bool Read(System::Object* target, float* values)
    {
        auto* object = static_cast<C*>(target);
        // A script object can outlive its engine object, so a plain null test would let a
        // destroyed target through to the getter.
        if (!OrvixEngine::Object::op_Implicit(object))
            return false;
        const V value = (object->*Get)();
        // Fills only as many floats as V has: a Vector3 writes three and leaves a fourth
        // untouched. Copying the bytes avoids reading V through a float pointer.
        std::memcpy(values, &value, sizeof(V));
        return true;
    }
    static bool Write(System::Object* target, const float* values)
    {
        auto* object = static_cast<C*>(target);
        if (!OrvixEngine::Object::op_Implicit(object))
            return false;
        V value;
        // The setter takes the whole value, so the caller must supply every component, including
        // those that do not change.
        std::memcpy(&value, values, sizeof(V));
        (object->*Set)(value);
        return true;
    }
    static void Register(const char* name)
    {
        // Guards the copies above at compile time: a Color of 16 bytes passes and registers 4
        // components, a Vector2 registers 2 and a float 1, while a type of five floats would not
        // compile.
        static_assert(sizeof(V) % sizeof(float) == 0 && sizeof(V) <= 4 * sizeof(float));
        TweenAccessors::Register(ScriptClassOf<C>(), name,
                                 static_cast<std::int32_t>(sizeof(V) / sizeof(float)), &Read,
                                 &Write);
    }
};

// A rotation, read and written as Euler angles in degrees.
template <class C, Quaternion (C::*Get)(), void (C::*Set)(Quaternion)> struct RotationAccessor
{
    static bool Read(System::Object* target, float* values)
    {
        auto* object = static_cast<C*>(target);
        if (!OrvixEngine::Object::op_Implicit(object))
            return false;
        // A rotation is handed over as three angles, not as the quaternion's four numbers.
        // Different angles can describe the same rotation, so what is read back need not equal
        // what was last written.
        const Vector3 angles = (object->*Get)().get_eulerAngles();
        std::memcpy(values, &angles, sizeof(Vector3));
        return true;
    }
    static bool Write(System::Object* target, const float* values)
    {
        auto* object = static_cast<C*>(target);
        if (!OrvixEngine::Object::op_Implicit(object))
            return false;
        Vector3 angles;
        std::memcpy(&angles, values, sizeof(Vector3));
        (object->*Set)(Quaternion::Euler(angles));
        return true;
    }
    static void Register(const char* name)
    {
        // No component count is passed, since Read and Write both work on exactly three floats.
        TweenAccessors::RegisterRotation(ScriptClassOf<C>(), name, &Read, &Write);
    }
};

using OrvixEngine::Transform;

// Drops the pointer that Ensure returns, so that the function has the plain form the kit takes as
// its driver factory.
void EnsureDriver()
{
    TweenKitDriver::Ensure();
}

void ReportCallbackException(System::Exception* exception)
{
    OrvixEngine::Debug::LogException(exception);
}

void RegisterAtStartup(void*)
{
    TweenTargets::Register();
}

// Constructing this static hands the start-up step over; the null second argument means there is
// nothing to do at shutdown.
StartupShutdownRegistrar s_TweenTargetsRegistrar(&RegisterAtStartup, nullptr);
} // namespace

void TweenTargets::Register()
{
    using namespace OrvixEngine;
    // The string is the name a tween uses to find the property, so it must match what callers ask
    // for. A wrong getter or setter type fails to compile, but a misspelt name does not.
    MemberAccessor<Transform, Vector3, &Transform::get_position,
                   &Transform::set_position>::Register("position");
    MemberAccessor<Transform, Vector3, &Transform::get_localPosition,
                   &Transform::set_localPosition>::Register("localPosition");
    MemberAccessor<Transform, Vector3, &Transform::get_localScale,
                   &Transform::set_localScale>::Register("localScale");
    MemberAccessor<Transform, Vector3, &Transform::get_eulerAngles,
                   &Transform::set_eulerAngles>::Register("eulerAngles");
    MemberAccessor<Transform, Vector3, &Transform::get_localEulerAngles,
                   &Transform::set_localEulerAngles>::Register("localEulerAngles");
    // Unlike `eulerAngles` above, which is registered as a plain Vector3, this one is registered
    // as a rotation, though both carry three angles in degrees.
    RotationAccessor<Transform, &Transform::get_rotation, &Transform::set_rotation>::Register(
        "rotation");
    RotationAccessor<Transform, &Transform::get_localRotation,
                     &Transform::set_localRotation>::Register("localRotation");
    MemberAccessor<RectTransform, Vector2, &RectTransform::get_anchoredPosition,
                   &RectTransform::set_anchoredPosition>::Register("anchoredPosition");
    MemberAccessor<RectTransform, Vector2, &RectTransform::get_sizeDelta,
                   &RectTransform::set_sizeDelta>::Register("sizeDelta");
    MemberAccessor<Camera, float, &Camera::get_fieldOfView, &Camera::set_fieldOfView>::Register(
        "fieldOfView");
    MemberAccessor<AudioSource, float, &AudioSource::get_volume,
                   &AudioSource::set_volume>::Register("volume");
    MemberAccessor<CanvasGroup, float, &CanvasGroup::get_alpha, &CanvasGroup::set_alpha>::Register(
        "alpha");
    // The same name can serve several classes because an accessor is registered under the class
    // together with the name.
    MemberAccessor<Material, Color, &Material::get_color, &Material::set_color>::Register("color");
    MemberAccessor<SpriteRenderer, Color, &SpriteRenderer::get_color,
                   &SpriteRenderer::set_color>::Register("color");
    MemberAccessor<TextMesh, Color, &TextMesh::get_color, &TextMesh::set_color>::Register("color");
    MemberAccessor<UI::Graphic, Color, &UI::Graphic::get_color, &UI::Graphic::set_color>::Register(
        "color");
    // The registered name differs from the member's name here; tweens have to use `fillAmount`.
    MemberAccessor<UI::Image, float, &UI::Image::get_fillFraction,
                   &UI::Image::set_fillFraction>::Register("fillAmount");
    MemberAccessor<UI::RawImage, Rect, &UI::RawImage::get_uvRect,
                   &UI::RawImage::set_uvRect>::Register("uvRect");
    // Only the function is handed over, so registering creates no game object; the driver is made
    // when the kit calls the factory.
    TweenKit::Tweens::SetDriverFactory(&EnsureDriver);
    TweenKit::Tweens::SetExceptionReporter(&ReportCallbackException);
}

TweenKit::EaseFunction* TweenTargets::CurveEase(OrvixEngine::AnimationCurve* curve)
{
    // A null curve gives a null ease, so the caller has to handle that case.
    if (curve == nullptr)
        return nullptr;
    // The delegate is bound to this curve object, not to a copy, so later changes to the curve
    // also affect tweens that use the ease.
    return ScriptDelegateNew<TweenKit::EaseFunction, &OrvixEngine::AnimationCurve::Evaluate>(curve);
}

// One call advances the whole kit by the frame's time. Two live drivers would do it twice per
// frame and a one-second tween would end after half a second, which is why Ensure keeps a single
// instance.
void TweenKitDriver::Update()
{
    TweenKit::Tweens::Update(OrvixEngine::Time::get_deltaTime());
}

TweenKitDriver* TweenKitDriver::Ensure()
{
    // The test fails both for null and for a driver whose engine object was destroyed, so a dead
    // instance is replaced and not returned.
    if (OrvixEngine::Object::op_Implicit(s_Instance))
        return s_Instance;
    auto* holder = ScriptNew<OrvixEngine::GameObject>(ORVIX_STR("TweenKitDriver"));
    holder->set_hideFlags(OrvixEngine::HideFlags::HideInHierarchy);
    // Without this a scene change would destroy the driver, and tweens would stand still until
    // Ensure ran again.
    OrvixEngine::Object::DontDestroyOnLoad(holder);
    // If the component cannot be added, the check raises before the assignment, so s_Instance
    // never receives a null from here.
    s_Instance = ScriptNullCheck(holder->AddComponent<TweenKitDriver>());
    return s_Instance;
}

namespace
{
ORVIX_SCRIPT_CLASS(TweenKitDriver, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_STATIC_FIELDS(s_Instance);
    ORVIX_METHODS(Update, Ensure);
}
} // namespace
} // namespace Kelvandor
