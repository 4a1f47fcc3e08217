// Rect's object overrides and registration.
#include "Scripts/OrvixEngine/Rect.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Internal/ValueSupport.h"
#include "Scripts/OrvixEngine/ValueTexts.h"

bool OrvixEngine::Rect::Equals_Impl(System::Object* other)
{
    // An object of another type is unequal rather than an error, and the test keeps the unboxing
    // below from reading a foreign layout.
    if (!ScriptIsInstanceOf(other, ScriptClassOf<Rect>()))
        return false;
    const Rect value = ScriptUnbox<Rect>(other);
    // Compares the stored fields, so two rectangles covering the same area with opposite signs of
    // width are not equal: x 0, width 2 differs from x 2, width -2.
    return ScriptFourFloatsEqual(x, y, width, height, value.x, value.y, value.width, value.height);
}

std::int32_t OrvixEngine::Rect::GetHashCode_Impl()
{
    // Width before y: the fields hash in the order x, width, y, height.
    return ScriptFourFloatHash(x, width, y, height);
}

// Prints in the order x, y, width, height, which is not the order the hash uses.
System::String* OrvixEngine::Rect::ToString_Impl()
{
    return System::String::Format(kRectText, x, y, width, height);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Rect, "OrvixEngine.dll", "OrvixEngine")
{
    using R = OrvixEngine::Rect;
    using OrvixEngine::Vector2;
    using OrvixEngine::Vector3;
    builder.Flags(kScriptTypeAttrPublic);
    builder.SetHasReferences(false);
    ORVIX_PRIVATE_FIELDS(x, y, width, height);
    ORVIX_CONSTRUCTOR(float, float, float, float);
    // Lets scripts build a rectangle from another one.
    ORVIX_CONSTRUCTOR(R);
    ORVIX_METHODS(MinMaxRect, get_x, set_x, get_y, set_y, get_width, set_width, get_height,
                  set_height, get_position, get_min, get_size, get_center, get_max, get_xMin,
                  get_yMin, get_xMax, get_yMax, set_xMin, set_yMin, set_xMax, set_yMax);
    // Contains accepts a 2D or a 3D point; the casts register both under one name.
    builder.Method<static_cast<bool (R::*)(Vector2)>(&R::Contains)>("Contains");
    builder.Method<static_cast<bool (R::*)(Vector3)>(&R::Contains)>("Contains");
    ORVIX_METHODS(Overlaps, Equality, NotEquals);
    ORVIX_OVERRIDES(Equals, GetHashCode, ToString);
}
} // namespace
