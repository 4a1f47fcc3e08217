/*
 * Drives a demo scene in which effects are picked, spawned by clicking the ground and cleared
 * again. The controller turns its own children into a sorted list of templates, and currentIndex
 * selects the one that is copied and named on screen. Copies are recorded in spawned, which a
 * coroutine clears of destroyed entries while the scene runs. The screen-texture controls poll the
 * mouse against their picture's rectangle; the button and the toggle then send a named message to
 * their target, while the cycler changes a material directly.
 */
#include "Scripts/Game/Utility/Demos/EffectShowcase.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Demos/EffectLifetime.h"
#include "Scripts/Game/Utility/Demos/EffectMotion.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GUIElement.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::Input;
using OrvixEngine::Vector3;

namespace
{
using UtilityNames::kDeleteKey;
using UtilityNames::kLeftArrowKey;
using UtilityNames::kMiddleButton;
using UtilityNames::kPrimaryButton;
using UtilityNames::kRightArrowKey;
// "2 / 4": the position and the count, each written as a plain integer.
constexpr const char* kCounterFormat = "{0} / {1}";
constexpr const char* kIntegerFormat = "{0:D}";
// The texture the cycler replaces on its material.
constexpr const char* kCycledProperty = "_MainTex";

// The colour channels are fixed at 128, which converts to about 0.5, so callers choose only the
// alpha.
Color Grey128(std::uint8_t alpha)
{
    OrvixEngine::Color32 c{};
    c.Ctor(128, 128, 128, alpha);
    return OrvixEngine::Color32::ToColor(c);
}

// The main camera is looked up on each call, while the home pose stays that of the camera found in
// Start.
OrvixEngine::Transform* MainCameraTransform()
{
    return ScriptNullCheck(OrvixEngine::Camera::get_main())->get_transform();
}

OrvixEngine::GUITexture* OwnPicture(OrvixEngine::Component* self)
{
    return ScriptNullCheck(self->GetComponent<OrvixEngine::GUITexture>());
}
} // namespace

void EffectShowcaseDemo::Ctor()
{
    // SpawnCurrent and ClearSpawned use the list without a null check, so it has to exist from
    // construction on.
    spawned = ScriptNew<System::Collections::Generic::List<GameObject*>>();
}

void EffectShowcaseDemo::Start()
{
    OrvixEngine::Transform* own = get_transform();
    auto* found = ScriptNew<System::Collections::Generic::List<GameObject*>>();
    for (std::int32_t i = 0; i < own->get_childCount(); ++i)
        found->Add(own->GetChild(i)->get_gameObject());
    // Sorting makes the stepping order depend on the names and not on how the children are
    // arranged.
    found->Sort(&CompareByName);
    effects = found->ToArray();
    OrvixEngine::Transform* camera = MainCameraTransform();
    // Saved before any scrolling can move the camera, so the middle button has a pose to return
    // to.
    homePosition = camera->get_position();
    homeRotation = camera->get_rotation();
    StartCoroutine(ORVIX_STR("PurgeDeadLoop"));
    // Needs effects to be filled in, and at least one child: with an empty array there is no entry
    // at currentIndex to name.
    UpdateTexts();
}

std::int32_t EffectShowcaseDemo::CompareByName(GameObject* a, GameObject* b)
{
    // The culture's order; a missing name sorts after any name.
    return System::String::Compare(ScriptNullCheck(a)->get_name(), ScriptNullCheck(b)->get_name());
}

void EffectShowcaseDemo::Update()
{
    // At most one of these actions runs in a frame: left wins over right, and right over delete.
    if (Input::GetKeyDownInt(kLeftArrowKey))
        ShowPrevious();
    else if (Input::GetKeyDownInt(kRightArrowKey))
        ShowNext();
    else if (Input::GetKeyDownInt(kDeleteKey))
        ClearSpawned();
    if (Input::GetMouseButtonDown(kPrimaryButton))
    {
        const OrvixEngine::Ray ray = ScriptNullCheck(OrvixEngine::Camera::get_main())
                                         ->ScreenPointToRay(Input::get_mousePosition());
        OrvixEngine::RaycastHit hit{};
        // Tests this one collider alone, so an object standing in front of the ground does not
        // block the click.
        if (ScriptNullCheck(groundCollider)->Raycast(ray, hit, kRayLength))
        {
            GameObject* copy = SpawnCurrent();
            OrvixEngine::Transform* placed = copy->get_transform();
            // SpawnCurrent leaves the copy at x and z zero with its own height, so the sum keeps
            // that height above the ground. A height of 1.5 and a hit at (4, 0, -2) give (4, 1.5,
            // -2).
            placed->set_position(hit.get_point() + placed->get_position());
        }
    }
    const float scroll = Input::GetAxis(UtilityNames::ScrollWheelAxis());
    // One unit a frame whatever the wheel's magnitude.
    if (scroll != 0.0f)
        MainCameraTransform()->Translate(Vector3{0.0f, 0.0f, scroll > 0.0f ? 1.0f : -1.0f},
                                         OrvixEngine::Space::Self);
    if (Input::GetMouseButtonDown(kMiddleButton))
    {
        OrvixEngine::Transform* camera = MainCameraTransform();
        camera->set_position(homePosition);
        camera->set_rotation(homeRotation);
    }
}

GameObject* EffectShowcaseDemo::SpawnCurrent()
{
    GameObject* copy =
        OrvixEngine::Object::Instantiate<GameObject>(ScriptNullCheck(effects)->At(currentIndex));
    OrvixEngine::Transform* placed = copy->get_transform();
    placed->set_position(Vector3{0.0f, placed->get_position().y, 0.0f});
    // A copy has to run even if its template is kept inactive.
    copy->SetActive(true);
    OrvixEngine::ParticleSystem* system = copy->GetComponent<OrvixEngine::ParticleSystem>();
    // A looping system does not run out by itself, so it gets a timed stop and then a removal:
    // with the defaults it emits for 2.5 seconds and goes after its last particle. Only a system
    // on the copy's root object is considered. Other copies stay until they remove themselves or
    // ClearSpawned destroys them.
    if (OrvixEngine::Object::op_Implicit(system) && system->get_loop())
    {
        copy->AddComponent<TimedEmissionStop>();
        copy->AddComponent<ParticleAutoDestruct>();
    }
    spawned->Add(copy);
    return copy;
}

void EffectShowcaseDemo::ShowPrevious()
{
    const std::int32_t before = currentIndex;
    currentIndex -= 1;
    // The old index is tested because the new one is already below zero at the front. With 4
    // effects, 0 becomes -1 and is then set to 3.
    if (before <= 0)
        currentIndex = ScriptNullCheck(effects)->Length() - 1;
    UpdateTexts();
}

void EffectShowcaseDemo::ShowNext()
{
    currentIndex += 1;
    // With 4 effects, stepping on from index 3 gives 4, which wraps to 0.
    if (currentIndex >= ScriptNullCheck(effects)->Length())
        currentIndex = 0;
    UpdateTexts();
}

void EffectShowcaseDemo::ClearSpawned()
{
    // Walking from the back means RemoveAt shifts no entry that is still to be visited.
    for (std::int32_t n = spawned->get_Count() - 1; n >= 0; --n)
    {
        GameObject* copy = spawned->get_Item(n);
        // A copy that has already destroyed itself compares equal to null. Its entry is dropped
        // without a second Destroy.
        if (OrvixEngine::Object::op_Inequality(copy, nullptr))
            OrvixEngine::Object::Destroy(copy);
        spawned->RemoveAt(n);
    }
}

// Has to follow each change of currentIndex, or the labels name the wrong effect. The index counts
// from zero, hence the + 1 in the counter.
void EffectShowcaseDemo::UpdateTexts()
{
    GameObject* current = ScriptNullCheck(effects)->At(currentIndex);
    ScriptNullCheck(nameText)->set_text(current->get_name());
    ScriptNullCheck(counterText)
        ->set_text(System::String::Format(
            kCounterFormat, System::String::Format(kIntegerFormat, currentIndex + 1),
            System::String::Format(kIntegerFormat, effects->Length())));
}

System::Collections::IEnumerator* EffectShowcaseDemo::PurgeDeadLoop()
{
    auto* routine = ScriptNew<EffectShowcasePurgeRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Copies that destroy themselves leave dead entries in spawned, and this loop keeps the list from
// growing with them. It has no end of its own: it waits, sweeps the list from the back and waits
// again.
bool EffectShowcasePurgeRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(EffectShowcaseDemo::kPurgeSeconds));
        for (std::int32_t n = ScriptNullCheck(owner)->spawned->get_Count() - 1; n >= 0; --n)
        {
            if (OrvixEngine::Object::op_Equality(owner->spawned->get_Item(n), nullptr))
                owner->spawned->RemoveAt(n);
        }
    }
    ORVIX_ITERATOR_END
}

void EffectShowcaseDemo::ToggleGround()
{
    OrvixEngine::Renderer* ground = ScriptNullCheck(groundRenderer);
    ground->set_enabled(!ground->get_enabled());
}

void EffectShowcaseDemo::ToggleOrbit()
{
    // The field is static, so this stops or restarts the orbiters together, including ones spawned
    // later.
    TargetOrbiter::orbitEnabled = !TargetOrbiter::orbitEnabled;
}

void EffectShowcaseDemo::ToggleSlowMotion()
{
    // slowMotion still holds the old state here: false selects 0.33 and true goes back to 1. The
    // scale belongs to the engine's clock, so more than the effects slows down.
    OrvixEngine::Time::set_timeScale(slowMotion ? 1.0f : 0.33f);
    slowMotion = !slowMotion;
}

void ScreenTextureButton::Ctor()
{
    idleColor = Grey128(128);
    // Equal colours mean hovering shows no change until hoverColor is set to something else.
    hoverColor = idleColor;
}

void ScreenTextureButton::Start()
{
    // Measured once, so a picture that moves afterwards is still tested at its old place.
    screenRect = OwnPicture(this)->GetScreenRect(OrvixEngine::Camera::get_main());
}

void ScreenTextureButton::Update()
{
    OrvixEngine::GUITexture* picture = OwnPicture(this);
    if (screenRect.Contains(Input::get_mousePosition()))
    {
        picture->set_color(hoverColor);
        // Reacts to the press and not to the button being held, so one click sends one message.
        if (Input::GetMouseButtonDown(kPrimaryButton))
            SendClick();
    }
    else
    {
        picture->set_color(idleColor);
    }
}

void ScreenTextureButton::SendClick()
{
    // The receiver is found by name. EffectShowcaseDemo has handlers such as NextEffect and
    // ToggleGround, so renaming one means changing the messageName of the control that uses it.
    ScriptNullCheck(messageTarget)->SendMessage(messageName);
}

void ScreenTextureToggle::Ctor()
{
    onColor = Grey128(128);
    offColor = Grey128(48);
    isOn = true;
}

void ScreenTextureToggle::Start()
{
    screenRect = OwnPicture(this)->GetScreenRect(OrvixEngine::Camera::get_main());
    // A toggle may have no caption; RefreshLook tests for that.
    captionText = GetComponentInChildren<OrvixEngine::GUIText>();
    RefreshLook();
}

void ScreenTextureToggle::Update()
{
    hovered = screenRect.Contains(Input::get_mousePosition());
    if (hovered && Input::GetMouseButtonDown(kPrimaryButton))
        ToggleState();
    // Comes after the click is handled, so a new state shows in the same frame.
    RefreshLook();
}

void ScreenTextureToggle::ToggleState()
{
    // The receiver is not told the state; the look follows its own clicks.
    isOn = !isOn;
    ScriptNullCheck(messageTarget)->SendMessage(messageName);
}

// Two independent choices make up the look: hovering picks the texture and isOn picks the colour.
void ScreenTextureToggle::RefreshLook()
{
    const Color colour = isOn ? onColor : offColor;
    OrvixEngine::GUITexture* picture = OwnPicture(this);
    picture->set_texture(hovered ? hoverTexture : normalTexture);
    picture->set_color(colour);
    // The caption is drawn brighter than the picture: a channel of about 0.5 becomes about 0.88.
    if (OrvixEngine::Object::op_Inequality(captionText, nullptr))
        captionText->set_color(colour * 1.75f);
}

void ScreenTextureCycler::Update()
{
    OrvixEngine::GUITexture* picture = OwnPicture(this);
    // Taken anew every frame, so a moved picture is followed.
    OrvixEngine::Rect rect = picture->GetScreenRect();
    if (rect.Contains(Input::get_mousePosition()))
    {
        picture->set_color(Color{0.65f, 0.65f, 0.65f, 0.5f});
        // The primary button steps forward and the middle one back. If both go down in one frame,
        // only the forward step is taken.
        if (Input::GetMouseButtonDown(kPrimaryButton))
            ShowNextTexture();
        else if (Input::GetMouseButtonDown(kMiddleButton))
            ShowPreviousTexture();
    }
    else
    {
        picture->set_color(Color::get_gray());
    }
}

void ScreenTextureCycler::ShowNextTexture()
{
    currentIndex += 1;
    if (currentIndex >= ScriptNullCheck(cycleTextures)->Length())
        currentIndex = 0;
    ApplyTexture();
}

void ScreenTextureCycler::ShowPreviousTexture()
{
    const std::int32_t before = currentIndex;
    currentIndex -= 1;
    if (before <= 0)
        currentIndex = ScriptNullCheck(cycleTextures)->Length() - 1;
    ApplyTexture();
}

void ScreenTextureCycler::ApplyTexture()
{
    // The array needs at least one texture, since after the wrap there must be an entry at
    // currentIndex.
    OrvixEngine::Texture* texture = ScriptNullCheck(cycleTextures)->At(currentIndex);
    ScriptNullCheck(targetMaterial)->SetTexture(ScriptStringNew(kCycledProperty), texture);
    // The picture shows the same texture as the material. Neither is changed before the first
    // click, so until then both keep what they were given.
    OwnPicture(this)->set_texture(texture);
}

namespace
{
using OrvixEngine::MonoBehaviour;

System::Object* RequiresPicture()
{
    return ScriptNew<OrvixEngine::ComponentRequirementAttribute>(
        ScriptTypeObjectOf<OrvixEngine::GUITexture>());
}

ORVIX_SCRIPT_CLASS(EffectShowcaseDemo, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(nameText, counterText, groundRenderer, groundCollider);
    ORVIX_PRIVATE_FIELDS(effects, currentIndex, slowMotion, homePosition, homeRotation, spawned);
    ORVIX_CONSTRUCTOR();
    // The last five names are the handlers meant to be reached by message, so they are registered
    // along with the methods the class calls itself.
    ORVIX_METHODS(Start, Update, SpawnCurrent, ShowPrevious, ShowNext, ClearSpawned, UpdateTexts,
                  CompareByName, PurgeDeadLoop, PreviousEffect, NextEffect, ToggleGround,
                  ToggleOrbit, ToggleSlowMotion);
}
ORVIX_SCRIPT_CLASS_NAMED(EffectShowcasePurgeRoutine, kGameImage, kGameNamespace,
                         "EffectShowcaseDemo/PurgeDeadLoop")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&EffectShowcasePurgeRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(ScreenTextureButton, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(idleColor, hoverColor, messageName, messageTarget);
    ORVIX_PRIVATE_FIELDS(screenRect);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update, SendClick);
}
ORVIX_SCRIPT_CLASS(ScreenTextureToggle, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(normalTexture, hoverTexture, onColor, offColor, isOn, messageName, messageTarget);
    ORVIX_PRIVATE_FIELDS(screenRect, hovered, captionText);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update, ToggleState, RefreshLook);
}
ORVIX_SCRIPT_CLASS(ScreenTextureCycler, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresPicture);
    ORVIX_FIELDS(targetMaterial, cycleTextures, currentIndex);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Update, ShowNextTexture, ShowPreviousTexture, ApplyTexture);
}
} // namespace
} // namespace Kelvandor
