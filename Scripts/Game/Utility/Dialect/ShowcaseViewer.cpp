/*
 * Start sorts both lists in place and works out the last page, and every index used afterwards
 * refers to that sorted order. Keys, the repeating timer and the prefab buttons all end by
 * replacing shownInstance and rewriting infoText, which OnGUI then draws. The chosen override
 * material is kept apart from the instance, so it carries over to the prefabs shown later. Start
 * has to run before the other callbacks for the order and the page count to hold.
 */
#include "Scripts/Game/Utility/Dialect/ShowcaseViewer.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/Utility/Dialect/DialectImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GUIElement.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/MeshFilter.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"

#include <algorithm>

namespace Kelvandor::Dialect
{
using OrvixEngine::GameObject;
using OrvixEngine::GUI;
using OrvixEngine::Input;
using OrvixEngine::Material;
using OrvixEngine::Object;
using OrvixEngine::Rect;
using System::String;
namespace Names = Kelvandor::UtilityNames;

namespace
{
// Presence tests on engine objects go through the engine's own conversion to bool instead of a
// plain pointer comparison.
bool Alive(Object* object)
{
    return Object::op_Implicit(object);
}

Rect MakeRect(float x, float y, float width, float height)
{
    Rect rect{};
    rect.Ctor(x, y, width, height);
    return rect;
}

// Sorts in place through the comparison's Invoke, stable (an insertion
// sort: the lists are a few dozen entries).
template <class T, class D> void SortWith(ScriptArray<T*>* items, D* comparison)
{
    if (items == nullptr)
        return;
    for (std::int32_t i = 1; i < items->Length(); ++i)
    {
        T* moved = items->AtUnchecked(i);
        std::int32_t j = i;
        // The strict > 0 stops at an equal entry, which keeps equal names in their original order.
        // For C, A, B the first pass shifts C and puts A in front; the second shifts C again,
        // stops at A and leaves A, B, C.
        for (; j > 0 && comparison->Invoke(items->AtUnchecked(j - 1), moved) > 0; --j)
            items->AtUnchecked(j) = items->AtUnchecked(j - 1);
        items->AtUnchecked(j) = moved;
    }
}

String* Str(const char* text)
{
    return ScriptStringNew(text);
}
} // namespace

void ShowcaseViewer::Ctor()
{
    pageSize = 10;
    spawnOnStart = true;
    prefabNameTrim = String::get_Empty();
    materialNameTrim = String::get_Empty();
    guiVisible = true;
    // -1 stands for nothing chosen yet, so the first step forward gives -1 + 1 = 0, the first
    // entry, and a step back wraps to the last one.
    prefabIndex = -1;
    materialIndex = -1;
}

std::int32_t ShowcaseViewer::CompareGameObjectNames(GameObject* a, GameObject* b)
{
    return String::Compare(ScriptNullCheck(a)->get_name(), ScriptNullCheck(b)->get_name());
}

String* ShowcaseViewer::TrimmedCaption(String* name, String* trim)
{
    // Replace raises on an empty search string, so without a trim text the name is returned
    // unchanged.
    if (String::IsNullOrEmpty(trim))
        return name;
    return ScriptNullCheck(name)->Replace(trim, String::get_Empty());
}

std::int32_t ShowcaseViewer::CompareMaterialNames(Material* a, Material* b)
{
    return String::Compare(ScriptNullCheck(a)->get_name(), ScriptNullCheck(b)->get_name());
}

void ShowcaseViewer::Start_Impl()
{
    // The sort changes the arrays held in the fields, so it must precede anything that shows or
    // numbers an entry. A null list is skipped.
    SortWith(showcasePrefabs,
             ScriptDelegateNew<NameComparison, &ShowcaseViewer::CompareGameObjectNames>(nullptr));
    SortWith(
        showcaseMaterials,
        ScriptDelegateNew<MaterialNameComparison, &ShowcaseViewer::CompareMaterialNames>(nullptr));
    const std::int32_t count = showcasePrefabs != nullptr ? showcasePrefabs->Length() : 0;
    // The script's integer division: a page size of 0 raises, as there.
    if (pageSize == 0)
        ScriptRaise<System::DivideByZeroException>("Attempted to divide by zero.");
    // Zero-based index of the last page: 25 prefabs at 10 a page give 24 / 10 = 2, and 20 give 19
    // / 10 = 1. It is computed only here, so changing the list length or pageSize later would
    // leave it stale.
    lastPage = (count - 1) / pageSize;
    if (spawnOnStart)
    {
        // This branch needs at least one prefab. When it is skipped prefabIndex stays -1, and the
        // first ShowNext then shows entry 0.
        prefabIndex = 0;
        GameObject* first = ScriptNullCheck(showcasePrefabs)->At(0);
        SpawnShown(first);
        DescribeShown(first, 1);
    }
    // The timer finds ShowNext by its registered name, so renaming the method means changing this
    // string and the registration below together. The first step comes after one full interval,
    // and zero or a negative value leaves the timer off.
    if (autoAdvanceSeconds > 0.0f)
        InvokeRepeating(ORVIX_STR("ShowNext"), autoAdvanceSeconds, autoAdvanceSeconds);
}

void ShowcaseViewer::Update_Impl()
{
    if (Input::GetKeyDownInt(Names::kSpaceKey))
    {
        guiVisible = !guiVisible;
        if (Alive(cornerBadge))
            cornerBadge->set_enabled(guiVisible);
    }
    if (Input::GetKeyDownInt(Names::kRightArrowKey))
        ShowNext();
    if (Input::GetKeyDownInt(Names::kLeftArrowKey))
    {
        const std::int32_t before = prefabIndex;
        prefabIndex -= 1;
        // From entry 0, or from -1 when nothing has been shown, stepping back wraps to the end:
        // with 5 prefabs the index becomes 4.
        if (before <= 0)
            prefabIndex = ScriptNullCheck(showcasePrefabs)->Length() - 1;
        ShowAt(prefabIndex);
    }
    const std::int32_t materials = showcaseMaterials != nullptr ? showcaseMaterials->Length() : 0;
    // Without materials the up and down keys do nothing, which also keeps the wrap-around below
    // from producing an index of -1.
    if (materials > 0)
    {
        if (Input::GetKeyDownInt(Names::kUpArrowKey))
        {
            const std::int32_t before = materialIndex;
            // With 3 materials the index runs -1, 0, 1, 2, 0. The choice is stored in
            // overrideMaterial, so instances spawned later take it too.
            materialIndex = before >= materials - 1 ? 0 : before + 1;
            overrideMaterial = showcaseMaterials->At(materialIndex);
            PutOverrideOnShown();
        }
        if (Input::GetKeyDownInt(Names::kDownArrowKey))
        {
            const std::int32_t before = materialIndex;
            materialIndex = before <= 0 ? materials - 1 : before - 1;
            overrideMaterial = showcaseMaterials->At(materialIndex);
            PutOverrideOnShown();
        }
    }
    if (Input::GetKeyDownInt(Names::kBackdropKey))
    {
        const std::int32_t before = backdropIndex;
        // The key only moves the target index; the visible change comes from the blend below.
        backdropIndex = before >= ScriptNullCheck(backdropColors)->Length() - 1 ? 0 : before + 1;
    }
    OrvixEngine::Camera* camera = ScriptNullCheck(OrvixEngine::Camera::get_main());
    const OrvixEngine::Color wanted = ScriptNullCheck(backdropColors)->At(backdropIndex);
    // The blend starts from the camera's present colour each frame, so it covers a share of the
    // remaining distance and slows as it nears the target: at 0.02 s a frame the share is 0.06.
    // backdropColors is read every frame, so it must hold at least one colour even if the key is
    // never pressed.
    camera->set_backgroundColor(OrvixEngine::Color::Lerp(
        camera->get_backgroundColor(), wanted, OrvixEngine::Time::get_deltaTime() * 3.0f));
}

void ShowcaseViewer::ShowNext_Impl()
{
    const std::int32_t before = prefabIndex;
    // The last entry wraps to 0. The right arrow key and the repeating timer both come through
    // here, so they advance the same index.
    prefabIndex = before >= ScriptNullCheck(showcasePrefabs)->Length() - 1 ? 0 : before + 1;
    ShowAt(prefabIndex);
}

void ShowcaseViewer::ShowAt(std::int32_t index)
{
    GameObject* prefab = ScriptNullCheck(showcasePrefabs)->At(index);
    SpawnShown(prefab);
    // The described number is one-based: index 0 is presented as 1.
    DescribeShown(prefab, index + 1);
}

void ShowcaseViewer::PutOverrideOnShown()
{
    // Only the root object is asked for its Renderer, and an instance without one raises. With
    // nothing shown the call does nothing, and the material waits in overrideMaterial for the next
    // spawn.
    if (Alive(shownInstance))
        ScriptNullCheck(shownInstance->GetComponent<OrvixEngine::Renderer>())
            ->set_sharedMaterial(overrideMaterial);
}

void ShowcaseViewer::ApplyOverride(GameObject* instance)
{
    if (Alive(instance) && Alive(overrideMaterial))
        ScriptNullCheck(instance->GetComponent<OrvixEngine::Renderer>())
            ->set_sharedMaterial(overrideMaterial);
}

void ShowcaseViewer::SpawnShown_Impl(GameObject* prefab)
{
    // The previous instance is destroyed before its reference is overwritten; afterwards nothing
    // here could reach it to remove it.
    if (Alive(shownInstance))
        Object::Destroy(shownInstance);
    shownInstance = Object::Instantiate<GameObject>(prefab);
    ApplyOverride(shownInstance);
}

void ShowcaseViewer::DescribeShown_Impl(GameObject* shown, std::int32_t number)
{
    // A particle system on the root object decides the kind of description. Any other prefab is
    // treated as a mesh and must have a MeshFilter with a mesh, or DescribeMesh raises.
    OrvixEngine::ParticleSystem* system =
        ScriptNullCheck(shown)->GetComponent<OrvixEngine::ParticleSystem>();
    if (Alive(system))
    {
        PlayParticles(system);
        DescribeParticles(system, number);
    }
    else
    {
        DescribeMesh(shown, number);
    }
}

void ShowcaseViewer::PlayParticles_Impl(OrvixEngine::ParticleSystem* system)
{
    // The time scale is global, so showing a particle prefab returns the whole game to normal
    // speed, even if it was slowed or paused.
    OrvixEngine::Time::set_timeScale(1.0f);
    ScriptNullCheck(system)->Play();
}

void ShowcaseViewer::DescribeMesh_Impl(GameObject* shown, std::int32_t number)
{
    OrvixEngine::MeshFilter* filter =
        ScriptNullCheck(shown)->GetComponent<OrvixEngine::MeshFilter>();
    OrvixEngine::Mesh* mesh = ScriptNullCheck(filter)->get_sharedMesh();
    // The array holds three vertex indices per triangle, so 36 indices count as 12 triangles.
    const std::int32_t triangles =
        ScriptNullCheck(ScriptNullCheck(mesh)->get_triangles())->Length() / 3;
    String* text = String::Concat(
        number, Names::kShowcaseSeparatorA, ScriptNullCheck(showcasePrefabs)->Length(),
        Names::kShowcaseSeparatorB, shown->get_name(), Names::kShowcaseSeparatorB, triangles,
        Names::kShowcaseMeshClosing);
    infoText =
        text->Replace(Str(Names::kShowcaseReplacedFragment), Str(Names::kShowcaseReplacement));
}

void ShowcaseViewer::DescribeParticles_Impl(OrvixEngine::ParticleSystem* system,
                                            std::int32_t number)
{
    String* text = String::Concat(
        Names::kShowcaseParticleOpening1, Names::kShowcaseParticleOpening2, number,
        Names::kShowcaseSeparatorA, ScriptNullCheck(showcasePrefabs)->Length(),
        Names::kShowcaseSeparatorB, ScriptNullCheck(system)->get_gameObject()->get_name(),
        Names::kShowcaseParticleClosing);
    text = text->Replace(Str(Names::kShowcaseReplacedFragment), Str(Names::kShowcaseReplacement));
    // Unlike the mesh text, this one gets a second pass that deletes another fragment. infoText is
    // assigned only once both passes are done.
    infoText = text->Replace(Str(Names::kShowcaseRemovedFragment), String::get_Empty());
}

void ShowcaseViewer::AppendExtraLines_Impl()
{
    // The lines are added to whatever infoText holds, so repeated calls pile up until the next
    // description replaces the text.
    String* text = infoText;
    for (const char* line : Names::kShowcaseExtraLines)
        text = String::Concat(text, line);
    infoText =
        ScriptNullCheck(text)->Replace(Str(Names::kShowcaseRemovedFragment), String::get_Empty());
}

void ShowcaseViewer::OnGUI_Impl()
{
    // Half the screen width less half the label's 500 centres it: on a 1920 wide screen it spans
    // 710 to 1210.
    if (showInfo)
        GUI::Label(MakeRect(static_cast<float>(OrvixEngine::Screen::get_width()) * 0.5f - 250.0f,
                            20.0f, 500.0f, 500.0f),
                   infoText, infoStyle);
    if (guiVisible)
    {
        const std::int32_t count = showcasePrefabs != nullptr ? showcasePrefabs->Length() : 0;
        if (count > pageSize)
        {
            // The page controls sit directly under a full page of buttons. With 10 rows of 18 the
            // last button ends at 198, which is also row + 18.
            const float row = static_cast<float>(pageSize) * kRowHeight;
            if (GUI::Button(MakeRect(20.0f, row + 18.0f, 75.0f, 18.0f),
                            Str(Names::kShowcasePreviousPage)))
            {
                pageIndex -= 1;
                if (pageIndex < 0)
                    pageIndex = lastPage;
            }
            if (GUI::Button(MakeRect(95.0f, row + 18.0f, 75.0f, 18.0f),
                            Str(Names::kShowcaseNextPage)))
                pageIndex = pageIndex < lastPage ? pageIndex + 1 : 0;
            GUI::Label(MakeRect(60.0f, row + 36.0f, 150.0f, 22.0f),
                       String::Concat(Names::kShowcasePageText1, pageIndex + 1,
                                      Names::kShowcasePageText2, lastPage + 1));
        }
        // The toggle returns its new state, which has to be stored back to last. The info label
        // above was drawn with the value from before this call.
        showInfo = GUI::Toggle(MakeRect(185.0f, 20.0f, 75.0f, 25.0f), showInfo,
                               Str(Names::kShowcaseInfoToggle));
        // The last page may be partly filled: 25 prefabs at 10 a page leave min(10, 25 - 20) = 5
        // buttons on page index 2. A null list counts as 0, so the loop never touches it.
        const std::int32_t shownButtons = std::min(pageSize, count - pageIndex * pageSize);
        for (std::int32_t i = 0; i < shownButtons; ++i)
        {
            const std::int32_t entry = pageIndex * pageSize + i;
            GameObject* prefab = showcasePrefabs->At(entry);
            String* caption = TrimmedCaption(ScriptNullCheck(prefab)->get_name(), prefabNameTrim);
            if (GUI::Button(
                    MakeRect(20.0f, static_cast<float>(i) * kRowHeight + 18.0f, 150.0f, 18.0f),
                    caption))
            {
                // The replacement is done in place rather than through the virtual SpawnShown, so
                // an override of that method does not see button clicks. Setting prefabIndex lets
                // the arrow keys and the timer continue from the clicked entry.
                if (Alive(shownInstance))
                    Object::Destroy(shownInstance);
                shownInstance = Object::Instantiate<GameObject>(prefab);
                prefabIndex = entry;
                ApplyOverride(shownInstance);
                // The instance itself is described here, whereas ShowAt passes the prefab, so the
                // name and the particle system come from the new object.
                DescribeShown(shownInstance, entry + 1);
            }
        }
        const std::int32_t materials =
            showcaseMaterials != nullptr ? showcaseMaterials->Length() : 0;
        for (std::int32_t j = 0; j < materials; ++j)
        {
            Material* material = showcaseMaterials->At(j);
            String* caption =
                TrimmedCaption(ScriptNullCheck(material)->get_name(), materialNameTrim);
            // Material buttons start below the space of a full prefab page, however many prefabs
            // are shown: with 10 rows the first is at 10 * 18 + 72 = 252, clear of the page label
            // that ends at 238.
            if (GUI::Button(MakeRect(20.0f, static_cast<float>(j + pageSize) * kRowHeight + 72.0f,
                                     150.0f, 18.0f),
                            caption))
            {
                // materialIndex is left alone, so the up and down keys continue from their own
                // last position and not from this button.
                overrideMaterial = material;
                PutOverrideOnShown();
            }
        }
    }
    if (Alive(cornerBadge))
    {
        Rect inset = cornerBadge->get_pixelInset();
        // The badge is aligned to the right edge: a 128 wide texture on a 1920 wide screen starts
        // at 1792. Repeating this on every call follows changes of the screen size.
        inset.x = static_cast<float>(OrvixEngine::Screen::get_width() -
                                     ScriptNullCheck(cornerBadge->get_texture())->get_width());
        cornerBadge->set_pixelInset(inset);
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(NameComparison, kDialectImage, kDialectNamespace) {}
ORVIX_SCRIPT_CLASS(MaterialNameComparison, kDialectImage, kDialectNamespace) {}
ORVIX_SCRIPT_CLASS(ShowcaseViewer, kDialectImage, kDialectNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(showcasePrefabs, showcaseMaterials, backdropColors, pageSize, spawnOnStart,
                 prefabNameTrim, materialNameTrim, autoAdvanceSeconds, cornerBadge, infoStyle);
    ORVIX_PRIVATE_FIELDS(showInfo, guiVisible, pageIndex, lastPage, infoText, shownInstance,
                         overrideMaterial, prefabIndex, materialIndex, backdropIndex);
    ORVIX_CONSTRUCTOR();
    // ShowNext must stay in this list, as the timer started in Start calls it by name.
    ORVIX_VIRTUALS(Start, Update, ShowNext, SpawnShown, DescribeShown, PlayParticles, DescribeMesh,
                   DescribeParticles, AppendExtraLines, OnGUI);
    ORVIX_METHODS(CompareGameObjectNames, CompareMaterialNames);
}
} // namespace
} // namespace Kelvandor::Dialect
