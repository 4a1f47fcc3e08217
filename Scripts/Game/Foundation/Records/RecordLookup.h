// Finding a record by its id text, the look-up every store and reward list
// makes the same way: the first in list order whose id is equal (ordinal).
#pragma once

#include "Scripts/Game/Foundation/Records/GameRecords.h"

#include <cstdint>

namespace Kelvandor
{
// Null for a null list or no match.
template <class Record> Record* FirstWithId(RecordList<Record*>* list, System::String* id)
{
    if (list == nullptr)
        return nullptr;
    for (Record* record : *list)
    {
        if (record != nullptr && System::String::Equals(record->id, id))
            return record;
    }
    return nullptr;
}

// -1 for a null list or no match.
template <class Record> std::int32_t IndexWithId(RecordList<Record*>* list, System::String* id)
{
    if (list == nullptr)
        return -1;
    for (std::int32_t i = 0; i < list->get_Count(); ++i)
    {
        Record* record = list->get_Item(i);
        if (record != nullptr && System::String::Equals(record->id, id))
            return i;
    }
    return -1;
}
} // namespace Kelvandor
