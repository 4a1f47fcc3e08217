/*
 * Lets a user page through effect prefabs and spawn copies of the current one. Keys and toolbar
 * move one index, and each move also picks the ground material from the new prefab's name. A press
 * and the automatic loop both go through the virtual SpawnCurrent, which returns an active copy at
 * x and z 0 with its height in y; the caller then adds the place. The height variant replaces how
 * the height and the ground are chosen and the toolbar's sizes, and inherits the rest. Orbiting
 * and the time scale are global state, so their switches reach beyond this component.
 */
#include "Scripts/Game/Utility/Demos/EffectBrowser.h"

#include "Platform/ScriptRuntime/BaseLibrary/Regex.h"
#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Demos/EffectMotion.h"
#include "Scripts/Game/Utility/Demos/GuiWidthOption.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::GameObject;
using OrvixEngine::GUILayout;
using OrvixEngine::Input;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;
using System::String;
namespace BrowserNames = UtilityNames;

namespace
{
String* ToolbarText(bool on, const char* onText, const char* offText)
{
    return ScriptStringNew(on ? onText : offText);
}

// The copy and each of its direct children made active; deeper ones are left.
void ActivateWithChildren(GameObject* copy)
{
    copy->SetActive(true);
    Transform* own = copy->get_transform();
    for (std::int32_t i = 0; i < own->get_childCount(); ++i)
        own->GetChild(i)->get_gameObject()->SetActive(true);
}

void PlaceAtHeight(GameObject* copy, float height)
{
    // Clearing x and z lets callers treat the copy's position as a pure height to add to their own
    // point.
    copy->get_transform()->set_position(Vector3{0.0f, height, 0.0f});
}

GameObject* InstantiateCurrent(EffectBrowserDemo* demo)
{
    return OrvixEngine::Object::Instantiate<GameObject>(
        ScriptNullCheck(demo->effectPrefabs)->At(demo->currentIndex));
}
} // namespace

void EffectBrowserDemo::Ctor()
{
    lineMode = true;
    lineStep = 1.0f;
    spawnRange = 5.0f;
    lineOffset = -5.0f;
    intervalText = ScriptStringNew(BrowserNames::kEffectBrowserDefaultInterval);
}

void EffectBrowserDemo::Update()
{
    // With both keys pressed in one frame, the left one wins and the index moves once.
    if (Input::GetKeyDownInt(BrowserNames::kLeftArrowKey))
        ShowPrevious();
    else if (Input::GetKeyDownInt(BrowserNames::kRightArrowKey))
        ShowNext();
}

void EffectBrowserDemo::OnCursorPress()
{
    const OrvixEngine::Ray ray = ScriptNullCheck(OrvixEngine::Camera::get_main())
                                     ->ScreenPointToRay(Input::get_mousePosition());
    OrvixEngine::RaycastHit hit{};
    // Tests this object's own collider alone, so other colliders in front of it do not block the
    // press. Spawning comes after the test, so a miss creates nothing.
    if (!OrvixEngine::Collider::Internal_Raycast(GetComponent<OrvixEngine::Collider>(), ray, hit,
                                                 kRayLength))
        return;
    GameObject* copy = SpawnCurrent();
    Transform* placed = copy->get_transform();
    // The copy still holds its height here: a hit at (2, 0, 3) and a copy at (0, 0.5, 0) give (2,
    // 0.5, 3).
    placed->set_position(hit.get_point() + placed->get_position());
}

GameObject* EffectBrowserDemo::SpawnCurrent_Impl()
{
    GameObject* copy = InstantiateCurrent(this);
    // Keeps the height the prefab was saved with and drops the rest: (3, 1.5, 2) becomes (0, 1.5,
    // 0).
    PlaceAtHeight(copy, copy->get_transform()->get_position().y);
    ActivateWithChildren(copy);
    return copy;
}

bool EffectBrowserDemo::UsesAlternateGround_Impl(String* effectName)
{
    // Either marker may stand anywhere in the name, the very start included.
    return ScriptNullCheck(effectName)
                   ->IndexOf(ScriptStringNew(BrowserNames::kEffectBrowserGroundMarker1)) >= 0 ||
           effectName->IndexOf(ScriptStringNew(BrowserNames::kEffectBrowserGroundMarker2)) >= 0;
}

void EffectBrowserDemo::ShowPrevious()
{
    const std::int32_t before = currentIndex;
    currentIndex -= 1;
    // Tests the value from before the step: with five prefabs, 0 goes to -1 and then to 4, while 3
    // simply becomes 2.
    if (before <= 0)
        currentIndex = ScriptNullCheck(effectPrefabs)->Length() - 1;
    ApplyGroundMaterial();
}

void EffectBrowserDemo::ShowNext()
{
    currentIndex += 1;
    if (currentIndex >= ScriptNullCheck(effectPrefabs)->Length())
        currentIndex = 0;
    ApplyGroundMaterial();
}

void EffectBrowserDemo::ApplyGroundMaterial()
{
    // Needs the index already wrapped by the caller; an empty prefab list raises here. The name
    // comes from the prefab itself, not from a spawned copy.
    String* name = ScriptNullCheck(effectPrefabs)->At(currentIndex)->get_name();
    OrvixEngine::Material* ground =
        UsesAlternateGround(name) ? alternateGroundMaterial : defaultGroundMaterial;
    ScriptNullCheck(GetComponent<OrvixEngine::Renderer>())->set_material(ground);
}

System::Collections::IEnumerator* EffectBrowserDemo::AutoSpawnLoop()
{
    auto* routine = ScriptNew<EffectBrowserAutoSpawnRoutine>();
    // The routine reads the interval through its owner, so it sees later edits to the text.
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

GameObject* EffectBrowserDemo::SpawnAutomatically()
{
    GameObject* copy = SpawnCurrent();
    const Vector3 origin = get_transform()->get_position();
    Transform* placed = copy->get_transform();
    // Must be read before the copy is moved, since both branches add it to this object's position.
    const float height = placed->get_position().y;
    if (lineMode)
    {
        placed->set_position(origin + Vector3{lineOffset, height, 0.0f});
        // Prepares the next spawn. With the defaults the first copy lands at -5; the offset then
        // becomes -6, is below -5 and jumps to 5. From there it walks 5, 4 and so on down to -5,
        // eleven places, before it jumps again.
        lineOffset -= lineStep;
        if (lineOffset < -spawnRange)
            lineOffset = spawnRange;
    }
    else
    {
        // Picks a point in a square around this object. The line offset is not touched, so line
        // mode later resumes where it stopped.
        const float rx = OrvixEngine::Random::Range(-spawnRange, spawnRange);
        const float rz = OrvixEngine::Random::Range(-spawnRange, spawnRange);
        placed->set_position(origin + Vector3{rx, 0.0f, rz} + Vector3{0.0f, height, 0.0f});
    }
    return copy;
}

bool EffectBrowserAutoSpawnRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        // Spawning comes before the wait, so the first copy does not wait for the interval. The
        // text is parsed again on each pass, so an edit takes effect from the next wait.
        ScriptNullCheck(owner)->SpawnAutomatically();
        // An interval that is no number ends the loop here with the format error.
        ORVIX_YIELD(
            ScriptNew<OrvixEngine::WaitForSeconds>(ScriptParse<float>(owner->intervalText)));
    }
    ORVIX_ITERATOR_END
}

void EffectBrowserDemo::OnGUI_Impl()
{
    // In field order: an area 60 high, the name 210 wide and the controls caption 150 wide; the
    // other four controls keep their own width.
    DrawToolbar(ToolbarShape{60.0f, 0.0f, 0.0f, 210.0f, 0.0f, 150.0f, 0.0f});
}

void EffectBrowserDemo::DrawToolbar(const ToolbarShape& shape)
{
    // Leaves a margin of 5 on both sides: on a screen 800 wide the row runs from 5 to 795.
    GUILayout::BeginArea(
        OrvixEngine::Rect{5.0f, 20.0f, static_cast<float>(OrvixEngine::Screen::get_width()) - 10.0f,
                          shape.areaHeight});
    GUILayout::BeginHorizontal(nullptr);
    GUILayout::Label(ScriptStringNew(BrowserNames::kEffectBrowserCaption),
                     GuiWidthOption(shape.captionWidth));
    if (GUILayout::Button(ScriptStringNew(BrowserNames::kEffectBrowserPrevious),
                          GuiWidthOption(shape.previousWidth)))
        ShowPrevious();
    // Drawn after the previous button and before the next one, so a step back shows in this pass
    // and a step forward in the following one.
    GUILayout::Label(ScriptNullCheck(effectPrefabs)->At(currentIndex)->get_name(),
                     GuiWidthOption(shape.nameWidth));
    if (GUILayout::Button(ScriptStringNew(BrowserNames::kEffectBrowserNext),
                          GuiWidthOption(shape.nextWidth)))
        ShowNext();
    GUILayout::Label(ScriptStringNew(BrowserNames::kEffectBrowserControlsCaption),
                     GuiWidthOption(shape.controlsCaptionWidth));
    // The flag is static, so one click switches it for whatever reads it, not just for one
    // orbiter.
    if (GUILayout::Button(ToolbarText(TargetOrbiter::orbitEnabled,
                                      BrowserNames::kEffectBrowserOrbitOn,
                                      BrowserNames::kEffectBrowserOrbitOff),
                          GuiWidthOption(shape.orbitWidth)))
        TargetOrbiter::orbitEnabled = !TargetOrbiter::orbitEnabled;
    if (GUILayout::Button(ToolbarText(autoSpawnRunning, BrowserNames::kEffectBrowserAutoSpawnOn,
                                      BrowserNames::kEffectBrowserAutoSpawnOff),
                          GuiWidthOption(140.0f)))
    {
        // The old state decides between stop and start. Both calls use the same method name, which
        // must match the registered AutoSpawnLoop.
        const bool wasRunning = autoSpawnRunning;
        autoSpawnRunning = !autoSpawnRunning;
        if (wasRunning)
            StopCoroutine(ORVIX_STR("AutoSpawnLoop"));
        else
            StartCoroutine(ORVIX_STR("AutoSpawnLoop"));
    }
    // Kept as text while it is edited; the filter below then removes what it matches, and the
    // spawn loop turns the rest into a number.
    String* typed = GUILayout::TextField(intervalText, kIntervalMaxLength, GuiWidthOption(42.0f));
    intervalText = System::Text::RegularExpressions::Regex::Replace(
        typed, ScriptStringNew(BrowserNames::kEffectBrowserIntervalFilter), String::get_Empty());
    // Switches the drawing of this object and leaves its collider alone, so a press can still
    // spawn on a hidden ground.
    OrvixEngine::Renderer* ground = ScriptNullCheck(GetComponent<OrvixEngine::Renderer>());
    if (GUILayout::Button(ToolbarText(ground->get_enabled(), BrowserNames::kEffectBrowserGroundOn,
                                      BrowserNames::kEffectBrowserGroundOff),
                          GuiWidthOption(90.0f)))
        ground->set_enabled(!ground->get_enabled());
    if (GUILayout::Button(ToolbarText(slowMotion, BrowserNames::kEffectBrowserSlowOn,
                                      BrowserNames::kEffectBrowserSlowOff),
                          GuiWidthOption(100.0f)))
    {
        // Reads the flag before flipping it: turning slow motion on sets 0.33, turning it off sets
        // 1, not the scale that was in force earlier.
        OrvixEngine::Time::set_timeScale(slowMotion ? 1.0f : kSlowTimeScale);
        slowMotion = !slowMotion;
    }
    // Closes the row and then the area, in the reverse order of opening; an early return above
    // would leave them unbalanced.
    GUILayout::EndHorizontal();
    GUILayout::EndArea();
}

void EffectBrowserHeightDemo::Ctor()
{
    // Sets the shared defaults first; the table below is this class's own addition.
    EffectBrowserDemo::Ctor();
    spawnHeights = ScriptNew<System::Collections::Generic::Dictionary<String*, float>>();
    // Add raises on a repeated key, so the table's keys must be unique.
    for (const BrowserNames::EffectHeightEntry& entry : BrowserNames::kEffectHeightTable)
        spawnHeights->Add(ScriptStringNew(entry.key), entry.height);
}

float EffectBrowserHeightDemo::HeightFor(String* effectName)
{
    ScriptNullCheck(effectName);
    for (auto entry : *ScriptNullCheck(spawnHeights))
    {
        // A name with anything added after the key still matches. If two keys both start the name,
        // the earlier entry wins, so a longer key must come before a shorter one that begins it.
        if (effectName->StartsWith(entry.Key))
            return entry.Value;
    }
    return 0.0f;
}

GameObject* EffectBrowserHeightDemo::SpawnCurrent_Impl()
{
    GameObject* copy = InstantiateCurrent(this);
    ActivateWithChildren(copy);
    // Overrides the height saved in the prefab; a name that matches no key puts the copy at 0.
    PlaceAtHeight(copy, HeightFor(copy->get_name()));
    return copy;
}

bool EffectBrowserHeightDemo::UsesAlternateGround_Impl(String* effectName)
{
    // Uses the first marker but not the second, and adds two exact names taken by position from
    // the height table. Reordering that table changes which effects get the alternate ground.
    return ScriptNullCheck(effectName)
                   ->IndexOf(ScriptStringNew(BrowserNames::kEffectBrowserGroundMarker1)) >= 0 ||
           String::Equals(effectName, ScriptStringNew(BrowserNames::kEffectHeightTable[18].key)) ||
           String::Equals(effectName, ScriptStringNew(BrowserNames::kEffectHeightTable[17].key));
}

void EffectBrowserHeightDemo::OnGUI_Impl()
{
    // In field order: area height 30, caption 50, previous 20, name 190, next 20, controls caption
    // at its own width, orbit button 140.
    DrawToolbar(ToolbarShape{30.0f, 50.0f, 20.0f, 190.0f, 20.0f, 0.0f, 140.0f});
}

namespace
{
using OrvixEngine::MonoBehaviour;

ORVIX_SCRIPT_CLASS(EffectBrowserDemo, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(lineMode, lineStep, spawnRange, lineOffset, defaultGroundMaterial,
                 alternateGroundMaterial, effectPrefabs, currentIndex, intervalText,
                 autoSpawnRunning, slowMotion);
    ORVIX_CONSTRUCTOR();
    // AutoSpawnLoop must stay listed, because the toolbar starts and stops it by name.
    ORVIX_METHODS(Update, OnCursorPress, ShowPrevious, ShowNext, AutoSpawnLoop, SpawnAutomatically,
                  ApplyGroundMaterial);
    ORVIX_VIRTUALS(OnGUI, SpawnCurrent, UsesAlternateGround);
}
ORVIX_SCRIPT_CLASS(EffectBrowserHeightDemo, kGameImage, kGameNamespace)
{
    builder.Parent<EffectBrowserDemo>();
    ORVIX_FIELDS(spawnHeights);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(HeightFor);
    // These replace the base's three virtual slots, so the inherited press, loop and ground code
    // reaches this class's versions.
    ORVIX_OVERRIDES(OnGUI, SpawnCurrent, UsesAlternateGround);
}
ORVIX_SCRIPT_CLASS_NAMED(EffectBrowserAutoSpawnRoutine, kGameImage, kGameNamespace,
                         "EffectBrowserDemo/AutoSpawnLoop")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&EffectBrowserAutoSpawnRoutine::MoveNext_Impl>("MoveNext");
}
} // namespace
} // namespace Kelvandor
