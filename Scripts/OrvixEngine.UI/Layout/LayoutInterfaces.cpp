// Registration of the layout roles.
#include "Scripts/OrvixEngine.UI/Layout/LayoutInterfaces.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace OrvixEngine::UI
{
// Registers the layout interfaces with the script runtime, so that components can be looked up by
// the role they play. Roles with methods list them; the two driver markers add none and just
// extend ILayoutDriver.
constexpr const char* kLayoutRolesImage = "OrvixEngine.UI.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::ILayoutItem, kLayoutRolesImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_INTERFACE_METHODS(CalculateHorizontalInput, CalculateVerticalInput, get_minWidth,
                            get_preferredWidth, get_flexibleWidth, get_minHeight,
                            get_preferredHeight, get_flexibleHeight, get_layoutPriority);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::ILayoutDriver, kLayoutRolesImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_INTERFACE_METHODS(ApplyHorizontalLayout, ApplyVerticalLayout);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::ISelfLayoutDriver, kLayoutRolesImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    // Makes a lookup for ILayoutDriver find these components too, and brings in its two Apply
    // methods.
    builder.Interface<ILayoutDriver>();
    // With no methods of its own to list, the type is declared an interface explicitly.
    builder.InterfaceType();
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::ILayoutContainer, kLayoutRolesImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    // A LayoutGroup registers just this role and is a driver through it.
    builder.Interface<ILayoutDriver>();
    builder.InterfaceType();
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::ILayoutOptOut, kLayoutRolesImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_INTERFACE_METHODS(get_excludeFromLayout);
}
} // namespace OrvixEngine::UI
