/*
 * Scrolls a texture by advancing an offset every frame in a coroutine and writing it to one of the
 * renderer's shared materials. Init fetches those materials and ScrolledMaterial picks one by
 * index; while there is none, starting, stopping and resetting do nothing. The static list of
 * material names is shared by the scrollers: a scroller whose material is already listed starts no
 * second coroutine. Resume and Pause are the switches, and both do nothing on a low-end device.
 */
#include "Scripts/Game/Screens/Utility/TextureScroller.h"

#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Time.h"

namespace Kelvandor
{
using OrvixEngine::Material;
using OrvixEngine::Object;
using OrvixEngine::Vector2;
using System::String;

bool TextureScrollRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        // Scaling by the frame time makes the speed independent of the frame rate: with the
        // default speed (0, 1), a frame of 0.02 s adds 0.02 to y. The sum is not wrapped.
        scroller->offset.x += scroller->scrollSpeed.x * OrvixEngine::Time::get_deltaTime();
        scroller->offset.y += scroller->scrollSpeed.y * OrvixEngine::Time::get_deltaTime();
        // Looked up again each frame, so a material that is gone only skips the write while the
        // offset goes on counting.
        if (Material* material = scroller->ScrolledMaterial();
            OrvixEngine::Object::op_Implicit(material))
            material->SetTextureOffset(scroller->textureName, scroller->offset);
        // The loop has no exit of its own; it runs until the coroutine is stopped from outside, as
        // StopScrolling_Impl does.
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

void TextureScroller::StaticCtor()
{
    scrollingMaterials = ScriptNew<NameList>();
}

void TextureScroller::Ctor()
{
    materialIndex = 0;
    scrollSpeed = Vector2{0.0f, 1.0f};
    textureName = ScriptStringNew(ScreenTexts::ScrolledTextureName);
    offset = Vector2{0.0f, 0.0f};
    MonoBehaviour::Ctor();
}

void TextureScroller::Init()
{
    auto* renderer = GetComponent<OrvixEngine::Renderer>();
    if (!Object::op_Implicit(renderer))
    {
        // Logged with the game object as context; `materials` is left as it was.
        OrvixEngine::Debug::LogError(ScriptStringNew(ScreenTexts::ScrollerNoRendererLog),
                                     get_gameObject());
        return;
    }
    materials = renderer->get_sharedMaterials();
    // Read as the behaviour always did; the value itself is not used.
    if (Material* material = ScrolledMaterial(); Object::op_Implicit(material))
        material->GetTextureOffset(textureName);
}

void TextureScroller::Resume()
{
    if (DeviceProfile::lowEndDevice)
        return;
    StartScrolling();
}

void TextureScroller::Pause()
{
    if (DeviceProfile::lowEndDevice)
        return;
    ResetOffset();
    StopScrolling();
}

void TextureScroller::StartScrolling_Impl()
{
    Material* material = ScrolledMaterial();
    if (!Object::op_Implicit(material))
        return;
    // The list is keyed by name, so two different materials with the same name count as one here.
    String* name = material->get_name();
    if (scrollingMaterials.Get()->Contains(name))
        return;
    StartCoroutine(ScrollRoutine());
    scrollingMaterials.Get()->Add(name);
}

void TextureScroller::StopScrolling_Impl()
{
    Material* material = ScrolledMaterial();
    if (!Object::op_Implicit(material))
        return;
    String* name = material->get_name();
    if (!scrollingMaterials.Get()->Contains(name))
        return;
    // Ends every coroutine of this behaviour, not just the scrolling one. Taking the name off the
    // list afterwards lets a later StartScrolling_Impl begin again.
    StopAllCoroutines();
    scrollingMaterials.Get()->Remove(name);
}

System::Collections::IEnumerator* TextureScroller::ScrollRoutine()
{
    auto* routine = ScriptNew<TextureScrollRoutine>();
    // The routine keeps the scroller and not copies of its values, so a changed `scrollSpeed` or
    // `textureName` takes effect on the next frame.
    routine->scroller = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void TextureScroller::ResetOffset()
{
    // Only the material goes back to zero; the `offset` field keeps its value. After a reset at y
    // 3.4 the material shows 0, and the next scrolling step writes 3.4 plus that frame's advance.
    if (Material* material = ScrolledMaterial(); Object::op_Implicit(material))
        material->SetTextureOffset(textureName, Vector2{0.0f, 0.0f});
}

Material* TextureScroller::ScrolledMaterial()
{
    // Guards the unchecked access below: with two materials, indices 0 and 1 pass, while -1, 2 or
    // an unset array give null, which the callers test for.
    if (materials == nullptr || materialIndex < 0 || materialIndex >= materials->Length())
        return nullptr;
    return materials->AtUnchecked(materialIndex);
}

namespace
{
ORVIX_SCRIPT_CLASS(TextureScrollRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(scroller);
    builder.Override<&TextureScrollRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(TextureScroller, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_FIELDS(materialIndex, scrollSpeed, textureName, materials, offset);
    ORVIX_STATIC_FIELDS(scrollingMaterials);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, OnEnable, OnDisable, OnDestroy, Init, Resume, Pause);
    ORVIX_VIRTUALS(StartScrolling, StopScrolling);
    ORVIX_METHODS(ScrollRoutine, ResetOffset, ScrolledMaterial);
}
} // namespace
} // namespace Kelvandor
