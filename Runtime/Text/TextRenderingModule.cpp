// The text rendering module object and its engine hooks.
#include "Runtime/Text/TextRenderingModule.h"

#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <memory>

using TextRenderingPrivate::TextMeshGenerator;

namespace
{
// Sole owner of the module object. Create tests it for null, so once Destroy has reset it a later
// Create builds and publishes a new module.
std::unique_ptr<TextRenderingModule> s_TextRenderingModule;

// The three arguments go unused; they are there to match the scene load callback type, which
// TextMeshGenerator::Flush, having no parameters, does not.
void FlushTextMeshesAfterSceneLoad(int, SceneLoadContext*, int)
{
    TextMeshGenerator::Flush();
}

void TextRenderingModuleSecondary()
{
}

// The hooks stay in the engine's lists after Destroy, so a second Create would add them again. The
// Contains test keeps such a function in its list once, however often the module is recreated.
template <class Function> void RegisterOnce(GlobalCallbackList<Function>& list, Function function)
{
    if (!list.Contains(function))
        RegisterGlobalCallback(list, function);
}
} // namespace

TextMeshGenerator* TextRenderingModule::GetTextMeshGenerator(const UTF16String& text,
                                                             TextRenderingPrivate::Font* font, int anchor,
                                                             int alignment, bool richText, bool pixelCorrect,
                                                             ColorRGBA32 color, int fontSize, float wrapWidth,
                                                             float tabSize, float lineSpacing, float bestFitRatio,
                                                             int fontStyle)
{
    return TextMeshGenerator::Get(text, font, anchor, alignment, richText, pixelCorrect, color, fontSize, wrapWidth,
                                  tabSize, lineSpacing, bestFitRatio, fontStyle);
}

Vector2f TextRenderingModule::GetCursorPosition(const TextMeshGenerator& generator, const Rectf& rect, int index)
{
    return TextMeshGenerator::GetCursorPosition(generator, rect, index);
}

int TextRenderingModule::GetCursorIndexAtPosition(const TextMeshGenerator& generator, const Rectf& rect,
                                                  const Vector2f& point)
{
    return TextMeshGenerator::GetCursorIndexAtPosition(generator, rect, point);
}

void TextRenderingModule::FlushTextMeshGenerators()
{
    TextMeshGenerator::Flush();
}

int TextRenderingModule::GetCharacterIndexAtWidth(TextRenderingPrivate::Font& font, const std::uint16_t* text,
                                                  int count, int size, int style, float width)
{
    return font.GetCharacterIndexAtWidth(text, count, size, style, width);
}

void TextRenderingModule::Create()
{
    // With a module already in place nothing below runs, so the published pointer stays the same
    // and no hook is touched.
    if (s_TextRenderingModule != nullptr)
        return;
    s_TextRenderingModule = std::make_unique<TextRenderingModule>();
    // Only a raw pointer is published; ownership stays with the unique_ptr. The object therefore
    // has to be unpublished before it is freed, as Destroy does.
    SetITextRendering(s_TextRenderingModule.get());
    // A slot holds one function and is simply overwritten, so setting it again on a recreate needs
    // no Contains test.
    GetPlayerLoopHooks().slots[kTextRenderingEarlyHook] = &TextMeshGenerator::PurgeUnused;
    RegisterOnce<SceneLoadCallbackFunction>(GetEngineCallbackLists().afterSceneObjectsIntegrated,
                                            &FlushTextMeshesAfterSceneLoad);
    // A recreated context lost the glyph textures: render them again. Text
    // meshes go with the other device mesh caches.
    RegisterOnce<DeviceResourceCallbackFunction>(GetGfxDeviceCallbacks().resourcesRecreated,
                                                 &TextRenderingPrivate::ResetAllDynamicFonts);
    RegisterOnce<DeviceResourceCallbackFunction>(GetGfxDeviceCallbacks().flushCaches, &TextMeshGenerator::Flush);
    // A rebuilt glyph texture moves every glyph: the cached meshes go.
    TextRenderingPrivate::RegisterTextMeshRefreshCallback(&TextMeshGenerator::Flush);
}

void TextRenderingModule::Destroy()
{
    // Unpublishing comes before the reset, so the engine's pointer does not refer to a freed
    // module at any point.
    SetITextRendering(nullptr);
    s_TextRenderingModule.reset();
    // Flush is static and works on the process-wide cache, not on the module object, so it can
    // still run after the reset.
    TextMeshGenerator::Flush();
}

void RegisterTextRenderingModule()
{
    // Nothing is created here: the module comes into being when the initialise list is run, and
    // goes when the clean-up list is.
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterGlobalCallback(lists.initialize, &TextRenderingModule::Create);
    RegisterGlobalCallback(lists.secondary, &TextRenderingModuleSecondary);
    RegisterGlobalCallback(lists.cleanup, &TextRenderingModule::Destroy);
}
