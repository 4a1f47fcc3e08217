/*
 * Describes the test classes to the script runtime, so that tests can find them by name and use
 * their members through it. Each registration block hands a builder what the C++ declaration alone
 * does not tell the runtime, such as the parent, the interfaces, the attributes and which methods
 * are virtual, abstract or overriding. The blocks use the member names declared in the header, so
 * a renamed or removed member has to be changed in both places.
 */
#include "TestClasses.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

using namespace Tests;

std::int32_t Counter::GetValue()
{
    return s_Value;
}

// Raises every time it runs and sets nothing up, which gives tests a class whose static set-up
// cannot succeed.
void BrokenInit::StaticCtor()
{
    ScriptRaise<System::InvalidOperationException>("static set-up failed");
}

namespace
{

ORVIX_SCRIPT_CLASS(IResizable, kTestsImage, "Tests")
{
    ORVIX_INTERFACE_METHODS(Resize, Size);
}

ORVIX_SCRIPT_CLASS(Shape, kTestsImage, "Tests")
{
    builder.Flags(kScriptTypeAttrAbstract);
    ORVIX_FIELDS(m_Scale);
    ORVIX_CONSTRUCTOR();
    ORVIX_ABSTRACTS(Area);
    ORVIX_VIRTUALS(Name);
}

ORVIX_SCRIPT_CLASS(Square, kTestsImage, "Tests")
{
    builder.Parent<Shape>();
    builder.Interface<IResizable>();
    ORVIX_FIELDS(m_Side);
    ORVIX_CONSTRUCTOR(float);
    ORVIX_OVERRIDES(Area);
    ORVIX_METHODS(Resize, Size);
}

ORVIX_SCRIPT_CLASS(Circle, kTestsImage, "Tests")
{
    builder.Parent<Shape>();
    builder.Interface<IResizable>();
    ORVIX_FIELDS(m_Radius);
    ORVIX_CONSTRUCTOR(float);
    ORVIX_OVERRIDES(Area, Name);
    // The method is private under its own name and is then bound to the interface's Resize. Circle
    // thus has no Resize of its own, unlike Square, which registers one by that name.
    builder.Method<&Circle::ResizeRadius>("ResizeRadius", kScriptMethodPrivate);
    builder.ExplicitImplementation<IResizable, &Circle::ResizeRadius>("Resize");
    ORVIX_METHODS(Size);
}

ORVIX_SCRIPT_CLASS(LookupBase, kTestsImage, "Tests")
{
    // Run is overloaded, so &LookupBase::Run alone is ambiguous; each cast picks one signature.
    // Both are registered under the same name, which leaves a lookup to tell them apart by
    // parameters.
    builder.Method<static_cast<std::int32_t (LookupBase::*)()>(&LookupBase::Run)>("Run");
    builder.Method<static_cast<std::int32_t (LookupBase::*)(std::int32_t)>(&LookupBase::Run)>(
        "Run");
    ORVIX_METHODS(Make, OnlyInBase);
}

ORVIX_SCRIPT_CLASS(LookupDerived, kTestsImage, "Tests")
{
    builder.Parent<LookupBase>();
    // No cast is needed here: the derived declarations hide the base overloads in C++, so each
    // name means one function.
    ORVIX_METHODS(Run, Make);
}

ORVIX_SCRIPT_CLASS(Counter, kTestsImage, "Tests")
{
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(s_Value);
    ORVIX_METHODS(GetValue);
}

ORVIX_SCRIPT_CLASS(BrokenInit, kTestsImage, "Tests")
{
    ORVIX_STATIC_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(FinalizerProbe, kTestsImage, "Tests")
{
    ORVIX_FIELDS(m_Tag);
    builder.Override<&FinalizerProbe::Finalize_Impl>("Finalize", kScriptMethodFamily);
}

ORVIX_SCRIPT_CLASS(MarkerAttribute, kTestsImage, "Tests")
{
    builder.Parent<System::Attribute>();
}

ORVIX_SCRIPT_CLASS(DerivedMarkerAttribute, kTestsImage, "Tests")
{
    builder.Parent<MarkerAttribute>();
}

ORVIX_SCRIPT_CLASS(Annotated, kTestsImage, "Tests")
{
    builder.Flags(kScriptTypeAttrSerializable);
    builder.Attribute<MarkerAttribute>();
    builder.Field("m_Value", &Annotated::m_Value).Attribute<DerivedMarkerAttribute>();
    ORVIX_PRIVATE_FIELDS(m_Name);
    ORVIX_FIELDS(m_Numbers);
    ORVIX_STATIC_FIELDS(s_Shared);
    builder.Method<&Annotated::Act>("Act").Attribute<MarkerAttribute>();
}

ORVIX_SCRIPT_CLASS(Mode, kTestsImage, "Tests")
{
    ORVIX_ENUM_VALUES(Off, On);
}

ORVIX_SCRIPT_CLASS(Vec2, kTestsImage, "Tests")
{
    ORVIX_FIELDS(x, y);
    ORVIX_METHODS(LengthSquared);
}

ORVIX_SCRIPT_CLASS(IntCallback, kTestsImage, "Tests") {}

ORVIX_SCRIPT_CLASS(Accumulator, kTestsImage, "Tests")
{
    ORVIX_FIELDS(m_Total);
    ORVIX_METHODS(AddTo, Twice);
}
} // namespace
