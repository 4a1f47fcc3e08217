/*
 * Owns the single cursor record through a static unique_ptr, so a pointer handed out here dangles
 * once DestroyCursorRecord has run.
 */
#include "Runtime/Core/Objects/CursorRecord.h"

#include "Runtime/Core/Objects/Object.h"

#include <memory>

namespace
{
std::unique_ptr<CursorRecord> s_CursorRecord;
} // namespace

CursorRecord* SetDefaultCursorRecord(Object* texture, float hotSpotX, float hotSpotY)
{
    if (!s_CursorRecord)
        s_CursorRecord = std::make_unique<CursorRecord>();
    // A null texture still creates the record but leaves both cursors and the changed flag as they
    // were.
    if (texture != nullptr)
    {
        s_CursorRecord->defaultCursor = {0, texture->GetInstanceID(), hotSpotX, hotSpotY};
        s_CursorRecord->currentCursor = s_CursorRecord->defaultCursor;
        s_CursorRecord->changed = true;
    }
    return s_CursorRecord.get();
}

CursorRecord* GetCursorRecord()
{
    return s_CursorRecord.get();
}

void DestroyCursorRecord()
{
    s_CursorRecord.reset();
}
