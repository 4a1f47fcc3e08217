// The process-wide cursor record: the default cursor the player settings
// choose and the current cursor copied from it. Created on first use, freed
// at engine clean-up. Main thread.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>

class Object;

struct CursorDescription
{
    // Always 0 here (a texture cursor).
    std::int32_t kind = 0;
    InstanceID textureInstanceID = kInstanceIDNone;
    float hotSpotX = 0.0f;
    float hotSpotY = 0.0f;
};

struct CursorRecord
{
    CursorDescription defaultCursor;
    CursorDescription currentCursor;
    bool changed = false;
};

// Creates the record when missing. With a texture, (0, its instance ID, x, y)
// becomes the default cursor, is copied into the current cursor and the
// changed flag is set. Returns the record.
CursorRecord* SetDefaultCursorRecord(Object* texture, float hotSpotX, float hotSpotY);
// The record, or null before the first SetDefaultCursorRecord.
CursorRecord* GetCursorRecord();
void DestroyCursorRecord();
