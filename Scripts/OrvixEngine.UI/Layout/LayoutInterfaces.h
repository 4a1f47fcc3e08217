// The roles a component plays in automatic layout, found on game objects by
// type: ILayoutItem reports sizes, ILayoutDriver sizes and places rect
// transforms, ISelfLayoutDriver (a driver of its own rect) and
// ILayoutContainer (a driver of its children) mark drivers, ILayoutOptOut
// can take its object out of its parent group's layout. A size below 0 means
// "not reported". Sizes are in the rect transform's local units. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct ILayoutItem : System::Object
{
    // Called children first, horizontal before vertical, before the sizes
    // are read.
    ORVIX_INTERFACE_METHOD(CalculateHorizontalInput, void())
    ORVIX_INTERFACE_METHOD(CalculateVerticalInput, void())
    ORVIX_INTERFACE_METHOD(get_minWidth, float())
    ORVIX_INTERFACE_METHOD(get_preferredWidth, float())
    ORVIX_INTERFACE_METHOD(get_flexibleWidth, float())
    ORVIX_INTERFACE_METHOD(get_minHeight, float())
    ORVIX_INTERFACE_METHOD(get_preferredHeight, float())
    ORVIX_INTERFACE_METHOD(get_flexibleHeight, float())
    // Among the items of one rect, the highest priority that reports a value
    // decides it.
    ORVIX_INTERFACE_METHOD(get_layoutPriority, std::int32_t())
};

struct ILayoutDriver : System::Object
{
    // Called parents first, horizontal before vertical.
    ORVIX_INTERFACE_METHOD(ApplyHorizontalLayout, void())
    ORVIX_INTERFACE_METHOD(ApplyVerticalLayout, void())
};

// Drives its own rect: runs before the other drivers of its object.
struct ISelfLayoutDriver : ILayoutDriver
{
};

// Drives its children: the root search for a rebuild climbs through these.
struct ILayoutContainer : ILayoutDriver
{
};

struct ILayoutOptOut : System::Object
{
    ORVIX_INTERFACE_METHOD(get_excludeFromLayout, bool())
};
} // namespace OrvixEngine::UI
