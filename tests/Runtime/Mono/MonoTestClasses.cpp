#include "MonoTestClasses.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

using namespace MonoTests;

void Widget::Fail()
{
    ScriptRaise<System::ArgumentException>("widget failed");
}

void ThrowingCtor::Ctor()
{
    ScriptRaise<System::InvalidOperationException>("ctor failed");
}

namespace
{
constexpr const char* kImage = "MonoTests.dll";

const ScriptClassRegistration<Widget> s_Widget(kImage, "MonoTests", "Widget",
                                               [](ScriptClassBuilder<Widget>& builder)
                                               {
                                                   builder.Field("m_Value", &Widget::m_Value);
                                                   builder.Constructor<&Widget::Ctor>();
                                                   builder.Method<&Widget::Scale>("Scale");
                                                   builder.Method<&Widget::Sum>("Sum");
                                                   builder.Method<&Widget::Fail>("Fail");
                                               });

const ScriptClassRegistration<SpecialWidget>
    s_SpecialWidget(kImage, "MonoTests", "SpecialWidget",
                    [](ScriptClassBuilder<SpecialWidget>& builder)
                    {
                        builder.Parent<Widget>();
                        builder.Method<&SpecialWidget::OwnOnly>("OwnOnly");
                    });

const ScriptClassRegistration<ThrowingCtor>
    s_ThrowingCtor(kImage, "MonoTests", "ThrowingCtor",
                   [](ScriptClassBuilder<ThrowingCtor>& builder)
                   { builder.Constructor<&ThrowingCtor::Ctor>(); });

const ScriptClassRegistration<Point> s_Point(kImage, "MonoTests", "Point",
                                             [](ScriptClassBuilder<Point>& builder)
                                             {
                                                 builder.Field("x", &Point::x);
                                                 builder.Field("y", &Point::y);
                                                 builder.Constructor<&Point::Ctor>();
                                             });

const ScriptClassRegistration<TagAttribute>
    s_TagAttribute(kImage, "MonoTests", "TagAttribute",
                   [](ScriptClassBuilder<TagAttribute>& builder)
                   { builder.Parent<System::Attribute>(); });

const ScriptClassRegistration<SubTagAttribute>
    s_SubTagAttribute(kImage, "MonoTests", "SubTagAttribute",
                      [](ScriptClassBuilder<SubTagAttribute>& builder)
                      { builder.Parent<TagAttribute>(); });

const ScriptClassRegistration<Tagged>
    s_Tagged(kImage, "MonoTests", "Tagged",
             [](ScriptClassBuilder<Tagged>& builder)
             {
                 builder.Attribute<SubTagAttribute>();
                 builder.Field("m_Field", &Tagged::m_Field).Attribute<TagAttribute>();
             });

const ScriptClassRegistration<TrackedWrapper>
    s_TrackedWrapper(kImage, "MonoTests", "TrackedWrapper",
                     [](ScriptClassBuilder<TrackedWrapper>& builder)
                     {
                         builder.Parent<OrvixEngine::Object>();
                         builder.Override<&TrackedWrapper::Finalize_Impl>(
                             "Finalize", System::Object::kSlotFinalize, kScriptMethodFamily);
                     });
} // namespace
