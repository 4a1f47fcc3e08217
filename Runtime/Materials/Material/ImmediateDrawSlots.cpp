/*
 * Holds the one ImmediateDrawSlots record that all callers share.
 */
#include "Runtime/Materials/Material/ImmediateDrawSlots.h"

namespace Orvix
{
ImmediateDrawSlots& GetImmediateDrawSlots()
{
    static ImmediateDrawSlots slots;
    return slots;
}
} // namespace Orvix
