/*
 * Sorts an array of boxes in place by a caller's comparer, and registers the comparer's interface
 * with the script runtime.
 */
#include "Platform/ScriptRuntime/BaseLibrary/ArraySort.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"

void ScriptSortBoxes(ScriptArray<System::Object*>* boxes, System::Collections::IComparer* comparer)
{
    const std::int32_t count = boxes->Length();
    for (std::int32_t i = 1; i < count; ++i)
    {
        System::Object* moved = boxes->AtUnchecked(i);
        // The first place whose element sorts after the moved one.
        std::int32_t low = 0;
        // Slot i stays a candidate: low ending there means the element is already in place.
        std::int32_t high = i;
        while (low < high)
        {
            const std::int32_t middle = low + (high - low) / 2;
            // Only strictly less goes left, so of two equal elements the later one lands after the
            // earlier.
            if (comparer->Compare(moved, boxes->AtUnchecked(middle)) < 0)
                high = middle;
            else
                low = middle + 1;
        }
        for (std::int32_t j = i; j > low; --j)
            boxes->AtUnchecked(j) = boxes->AtUnchecked(j - 1);
        boxes->AtUnchecked(low) = moved;
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(System::Collections::IComparer, kCorlibImageName, "System.Collections")
{
    ORVIX_INTERFACE_METHODS(Compare);
}
} // namespace
