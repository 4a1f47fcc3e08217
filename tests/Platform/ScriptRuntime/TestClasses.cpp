#include "TestClasses.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

using namespace Tests;

std::int32_t Counter::GetValue()
{
    ScriptRunClassConstructor(ScriptClassOf<Counter>());
    return s_Value;
}

void BrokenInit::StaticCtor()
{
    ScriptRaise<System::InvalidOperationException>("static set-up failed");
}

namespace
{
constexpr const char* kImage = "Tests.dll";

const ScriptClassRegistration<IResizable>
    s_IResizable(kImage, "Tests", "IResizable",
                 [](ScriptClassBuilder<IResizable>& builder)
                 {
                     builder.InterfaceType();
                     builder.AbstractMethod<void(float)>("Resize", IResizable::kSlotResize);
                     builder.AbstractMethod<float()>("Size", IResizable::kSlotSize);
                 });

const ScriptClassRegistration<Shape>
    s_Shape(kImage, "Tests", "Shape",
            [](ScriptClassBuilder<Shape>& builder)
            {
                builder.Flags(kScriptTypeAttrAbstract);
                builder.Field("m_Scale", &Shape::m_Scale);
                builder.Constructor<&Shape::Ctor>();
                builder.AbstractMethod<float()>("Area", Shape::kSlotArea);
                builder.VirtualMethod<&Shape::Name_Impl>("Name", Shape::kSlotName);
            });

const ScriptClassRegistration<Square> s_Square(kImage, "Tests", "Square",
                                               [](ScriptClassBuilder<Square>& builder)
                                               {
                                                   builder.Parent<Shape>();
                                                   builder.Interface<IResizable>();
                                                   builder.Field("m_Side", &Square::m_Side);
                                                   builder.Constructor<&Square::Ctor>();
                                                   builder.Override<&Square::Area_Impl>(
                                                       "Area", Shape::kSlotArea);
                                                   builder.Method<&Square::Resize>("Resize");
                                                   builder.Method<&Square::Size>("Size");
                                               });

const ScriptClassRegistration<Circle> s_Circle(
    kImage, "Tests", "Circle",
    [](ScriptClassBuilder<Circle>& builder)
    {
        builder.Parent<Shape>();
        builder.Interface<IResizable>();
        builder.Field("m_Radius", &Circle::m_Radius);
        builder.Constructor<&Circle::Ctor>();
        builder.Override<&Circle::Area_Impl>("Area", Shape::kSlotArea);
        builder.Override<&Circle::Name_Impl>("Name", Shape::kSlotName);
        builder.Method<&Circle::ResizeRadius>("ResizeRadius", kScriptMethodPrivate);
        builder.ExplicitImplementation<IResizable, &Circle::ResizeRadius>(IResizable::kSlotResize);
        builder.Method<&Circle::Size>("Size");
    });

const ScriptClassRegistration<LookupBase> s_LookupBase(
    kImage, "Tests", "LookupBase",
    [](ScriptClassBuilder<LookupBase>& builder)
    {
        builder.Method<static_cast<std::int32_t (LookupBase::*)()>(&LookupBase::Run)>("Run");
        builder.Method<static_cast<std::int32_t (LookupBase::*)(std::int32_t)>(&LookupBase::Run)>(
            "Run");
        builder.Method<&LookupBase::Make>("Make");
        builder.Method<&LookupBase::OnlyInBase>("OnlyInBase");
    });

const ScriptClassRegistration<LookupDerived>
    s_LookupDerived(kImage, "Tests", "LookupDerived",
                    [](ScriptClassBuilder<LookupDerived>& builder)
                    {
                        builder.Parent<LookupBase>();
                        builder.Method<&LookupDerived::Run>("Run");
                        builder.Method<&LookupDerived::Make>("Make");
                    });

const ScriptClassRegistration<Counter>
    s_Counter(kImage, "Tests", "Counter",
              [](ScriptClassBuilder<Counter>& builder)
              {
                  builder.StaticConstructor(&Counter::StaticCtor);
                  builder.StaticField("s_Value", &Counter::s_Value);
                  builder.Method<&Counter::GetValue>("GetValue");
              });

const ScriptClassRegistration<BrokenInit>
    s_BrokenInit(kImage, "Tests", "BrokenInit",
                 [](ScriptClassBuilder<BrokenInit>& builder)
                 { builder.StaticConstructor(&BrokenInit::StaticCtor); });

const ScriptClassRegistration<FinalizerProbe>
    s_FinalizerProbe(kImage, "Tests", "FinalizerProbe",
                     [](ScriptClassBuilder<FinalizerProbe>& builder)
                     {
                         builder.Field("m_Tag", &FinalizerProbe::m_Tag);
                         builder.Override<&FinalizerProbe::Finalize_Impl>(
                             "Finalize", System::Object::kSlotFinalize, kScriptMethodFamily);
                     });

const ScriptClassRegistration<MarkerAttribute>
    s_MarkerAttribute(kImage, "Tests", "MarkerAttribute",
                      [](ScriptClassBuilder<MarkerAttribute>& builder)
                      { builder.Parent<System::Attribute>(); });

const ScriptClassRegistration<DerivedMarkerAttribute>
    s_DerivedMarkerAttribute(kImage, "Tests", "DerivedMarkerAttribute",
                             [](ScriptClassBuilder<DerivedMarkerAttribute>& builder)
                             { builder.Parent<MarkerAttribute>(); });

const ScriptClassRegistration<Annotated> s_Annotated(
    kImage, "Tests", "Annotated",
    [](ScriptClassBuilder<Annotated>& builder)
    {
        builder.Flags(kScriptTypeAttrSerializable);
        builder.Attribute<MarkerAttribute>();
        builder.Field("m_Value", &Annotated::m_Value).Attribute<DerivedMarkerAttribute>();
        builder.Field("m_Name", &Annotated::m_Name, kScriptFieldPrivate);
        builder.Field("m_Numbers", &Annotated::m_Numbers);
        builder.StaticField("s_Shared", &Annotated::s_Shared);
        builder.Method<&Annotated::Act>("Act").Attribute<MarkerAttribute>();
    });

const ScriptClassRegistration<Mode> s_Mode(kImage, "Tests", "Mode",
                                           [](ScriptClassBuilder<Mode>&) {});

const ScriptClassRegistration<Vec2> s_Vec2(kImage, "Tests", "Vec2",
                                           [](ScriptClassBuilder<Vec2>& builder)
                                           {
                                               builder.Field("x", &Vec2::x);
                                               builder.Field("y", &Vec2::y);
                                               builder.Method<&Vec2::LengthSquared>(
                                                   "LengthSquared");
                                           });

const ScriptClassRegistration<IntCallback>
    s_IntCallback(kImage, "Tests", "IntCallback",
                  [](ScriptClassBuilder<IntCallback>& builder)
                  {
                      builder.Parent<System::MulticastDelegate>();
                      builder.Flags(kScriptTypeAttrSealed);
                      builder.DelegateInvoke();
                  });

const ScriptClassRegistration<Accumulator>
    s_Accumulator(kImage, "Tests", "Accumulator",
                  [](ScriptClassBuilder<Accumulator>& builder)
                  {
                      builder.Field("m_Total", &Accumulator::m_Total);
                      builder.Method<&Accumulator::AddTo>("AddTo");
                      builder.Method<&Accumulator::Twice>("Twice");
                  });
} // namespace
