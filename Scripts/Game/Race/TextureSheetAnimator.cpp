/*
 * Animates a texture by shifting its offset, one sheet cell per pass of a coroutine. OnEnable
 * leads through Begin and Play to the routine, whose loop calls SheetStep and then waits;
 * SheetStep advances frame and hands CellOffset's result to SetOffsets. Awake must have run first,
 * as it supplies the renderer and the property count. On low-end devices Begin and ResetComponent
 * do nothing, so the offsets stay as they are.
 */
#include "Scripts/Game/Race/TextureSheetAnimator.h"

#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::Vector2;

bool TextureSheetRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        ScriptNullCheck(owner)->SheetStep();
        // The rate is read on each pass, so a change applies from the next wait: 10 frames per
        // second gives 0.1 s.
        ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(1.0f / owner->framesPerSecond));
    }
    ORVIX_ITERATOR_END
}

void TextureSheetAnimator::Ctor()
{
    columns = 2;
    rows = 2;
    framesPerSecond = 10.0f;
}

void TextureSheetAnimator::Awake()
{
    sheetRenderer = GetComponent<OrvixEngine::Renderer>();
    propertyCount = propertyNames == nullptr ? 0 : propertyNames->Length();
}

void TextureSheetAnimator::OnEnable()
{
    Begin();
}

void TextureSheetAnimator::Begin_Impl()
{
    if (DeviceProfile::lowEndDevice)
        return;
    Play();
}

void TextureSheetAnimator::ResetComponent_Impl()
{
    if (DeviceProfile::lowEndDevice)
        return;
    // Only the offsets return to the first cell; frame keeps its value, so a later Play goes on
    // from the cell after it.
    ResetOffsets();
    Stop();
}

void TextureSheetAnimator::Play_Impl()
{
    StartCoroutine(CreateSheetRoutine());
}

void TextureSheetAnimator::Stop_Impl()
{
    StopAllCoroutines();
}

void TextureSheetAnimator::ResetOffsets()
{
    SetOffsets(Vector2{0.0f, 0.0f});
}

Vector2 TextureSheetAnimator::CellOffset(std::int32_t cell) const
{
    // The guard covers the integer division, which has no infinity to fall back on. With 4 columns
    // and 2 rows, cell 5 is in row 1 and gets (5/4 - 1, 1/2) = (0.25, 0.5).
    const std::int32_t row = columns == 0 ? 0 : cell / columns;
    // Float divisions: a zero column or row count gives the engine's
    // infinities and NaNs rather than a fault.
    return Vector2{static_cast<float>(cell) / static_cast<float>(columns) - static_cast<float>(row),
                   static_cast<float>(row) / static_cast<float>(rows)};
}

void TextureSheetAnimator::SheetStep()
{
    // Advancing comes first, so a fresh 2 x 2 sheet shows cells 1, 2, 3, 0.
    frame = frame + 1;
    if (frame >= columns * rows)
        frame = 0;
    SetOffsets(CellOffset(frame));
}

void TextureSheetAnimator::SetOffsets(Vector2 offset)
{
    // Returning early means an object without texture properties needs no renderer.
    if (propertyCount <= 0)
        return;
    OrvixEngine::Material* material = ScriptNullCheck(sheetRenderer)->get_sharedMaterial();
    for (std::int32_t i = 0; i < propertyCount; ++i)
        ScriptNullCheck(material)->SetTextureOffset(ScriptNullCheck(propertyNames)->At(i), offset);
}

System::Collections::IEnumerator* TextureSheetAnimator::CreateSheetRoutine()
{
    auto* routine = ScriptNew<TextureSheetRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

namespace
{
ORVIX_SCRIPT_CLASS(TextureSheetRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&TextureSheetRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(TextureSheetAnimator, kGameImage, kGameNamespace)
{
    builder.Parent<SegmentEffect>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(columns, rows, framesPerSecond, propertyNames, frame, sheetRenderer,
                 propertyCount);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Begin, ResetComponent, Play, Stop);
    ORVIX_METHODS(Awake, OnEnable, ResetOffsets, SheetStep, CellOffset, CreateSheetRoutine);
}
} // namespace
} // namespace Kelvandor
