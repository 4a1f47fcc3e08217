/*
 * Keeps render textures in two lists, one of every texture made and one of those lying idle; a
 * texture found only in the first is in use. Acquiring takes a matching idle texture or makes a
 * new one, and releasing puts it back without freeing its memory. Nothing records who holds a
 * texture, so a holder must stop using it once released: the next matching request may hand it to
 * someone else.
 */
#include "Scripts/Game/ImageEffects/PostEffect/RenderTexturePool.h"

#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Debug.h"

namespace Kelvandor::ImageEffects
{
namespace
{
// An engine object can be destroyed while script references to it remain, so a plain null
// comparison is not enough here.
bool Exists(OrvixEngine::RenderTexture* texture)
{
    return OrvixEngine::Object::op_Implicit(texture);
}

// The fit must be exact: an idle 512 x 512 texture does not serve a request for 512 x 256. Test
// Exists first, because this reads the texture's properties.
bool Matches(OrvixEngine::RenderTexture* texture, std::int32_t width, std::int32_t height,
             std::int32_t depth, OrvixEngine::RenderTextureFormat format)
{
    return OrvixEngine::RenderTexture::Internal_GetWidth(texture) == width &&
           OrvixEngine::RenderTexture::Internal_GetHeight(texture) == height &&
           texture->get_depth() == depth && texture->get_format() == format;
}

// A list not yet made is reported as 0 textures. Destroyed entries count in the heading and get a
// line of their own.
void AppendList(System::Text::StringBuilder* text, RenderTexturePool::TextureList* list)
{
    text->Append(System::String::Format("Render-texture pool: {0} textures",
                                        list == nullptr ? 0 : list->get_Count()));
    if (list == nullptr)
        return;
    for (OrvixEngine::RenderTexture* texture : *list)
    {
        text->Append(ORVIX_STR("\n"));
        if (!Exists(texture))
        {
            text->Append(ORVIX_STR("(missing)"));
            continue;
        }
        text->Append(OrvixEngine::RenderTexture::Internal_GetWidth(texture));
        text->Append(ORVIX_STR(" x "));
        text->Append(OrvixEngine::RenderTexture::Internal_GetHeight(texture));
        text->Append(ORVIX_STR(", depth "));
        text->Append(texture->get_depth());
        text->Append(ORVIX_STR(", "));
        text->Append(texture->get_format());
    }
}
} // namespace

OrvixEngine::RenderTexture*
RenderTexturePool::AcquireTexture(std::int32_t width, std::int32_t height, std::int32_t depth,
                                  OrvixEngine::RenderTextureFormat format)
{
    if (allTextures == nullptr)
        allTextures = ScriptNew<TextureList>();
    if (freeTextures == nullptr)
        freeTextures = ScriptNew<TextureList>();
    OrvixEngine::RenderTexture* match = nullptr;
    // The scan has no early exit, so the match nearest the end of the list wins, usually the one
    // released last. Removal waits until the loop is over, as the list must not change while it is
    // enumerated.
    for (OrvixEngine::RenderTexture* texture : *freeTextures)
        if (Exists(texture) && Matches(texture, width, height, depth, format))
            match = texture;
    if (match != nullptr)
    {
        freeTextures->Remove(match);
        // The last user's pixels are given up, so the caller must draw the whole texture before
        // reading it.
        match->DiscardContents();
        return match;
    }
    auto* texture = ScriptNew<OrvixEngine::RenderTexture>(width, height, depth, format);
    texture->Create();
    // This entry is what lets ReleaseAll and DestroyAll reach the texture later.
    allTextures->Add(texture);
    freeTextures->Add(texture);
    freeTextures->Remove(texture);
    return texture;
}

void RenderTexturePool::ReleaseTexture(OrvixEngine::RenderTexture* texture)
{
    if (!Exists(texture))
        return;
    if (freeTextures == nullptr)
        freeTextures = ScriptNew<TextureList>();
    // A second release must not add a second entry, or two later requests could receive the same
    // texture and overwrite each other's image.
    if (!freeTextures->Contains(texture))
        freeTextures->Add(texture);
}

void RenderTexturePool::ReplaceTexture(OrvixEngine::RenderTexture*& current,
                                       OrvixEngine::RenderTexture* next)
{
    // Without this test the texture would go back to the pool while `current` still pointed at it.
    if (current == next)
        return;
    ReleaseTexture(current);
    current = next;
}

// Takes back textures still in use as well, so call it only when no pass needs its result any
// more.
void RenderTexturePool::ReleaseAll()
{
    if (allTextures == nullptr)
        return;
    if (freeTextures == nullptr)
        freeTextures = ScriptNew<TextureList>();
    for (OrvixEngine::RenderTexture* texture : *allTextures)
        if (!freeTextures->Contains(texture))
            freeTextures->Add(texture);
}

// Both lists are emptied together, so that no released texture can be handed out again; the next
// request makes a new one.
void RenderTexturePool::DestroyAll()
{
    if (allTextures != nullptr)
    {
        for (OrvixEngine::RenderTexture* texture : *allTextures)
            if (Exists(texture))
                texture->Release();
        allTextures->Clear();
    }
    if (freeTextures != nullptr)
        freeTextures->Clear();
}

void RenderTexturePool::LogContents()
{
    auto* all = ScriptNew<System::Text::StringBuilder>();
    AppendList(all, allTextures);
    OrvixEngine::Debug::Log(all->ToString());
    auto* free = ScriptNew<System::Text::StringBuilder>();
    AppendList(free, freeTextures);
    OrvixEngine::Debug::Log(free->ToString());
}

void RenderTexturePool::LogUsage(System::String* label)
{
    const std::int32_t total = allTextures == nullptr ? 0 : allTextures->get_Count();
    const std::int32_t free = freeTextures == nullptr ? 0 : freeTextures->get_Count();
    // With 7 textures made and 3 idle this logs "in use 4 of 7", directly after the label with no
    // space between.
    OrvixEngine::Debug::Log(System::String::Concat(
        label, System::String::Format("in use {0} of {1}", total - free, total)));
}

OrvixEngine::RenderTexture* AcquirePooledLike(OrvixEngine::RenderTexture* image)
{
    return RenderTexturePool::get_Instance()->AcquireTexture(
        ScriptNullCheck(image)->get_width(), image->get_height(), 0, image->get_format());
}

namespace
{
ORVIX_SCRIPT_CLASS(RenderTexturePool, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<ClassSingleton<RenderTexturePool>>();
    ORVIX_FIELDS(allTextures, freeTextures);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(AcquireTexture, ReleaseTexture, ReleaseAll, DestroyAll, LogContents, LogUsage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
