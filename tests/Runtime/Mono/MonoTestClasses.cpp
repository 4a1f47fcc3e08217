/*
 * Gives the managed test classes their out-of-line method bodies and describes each class to the
 * script runtime. The registrations are namespace-scope constants, so they are constructed during
 * static initialization, before the test environment starts the runtime. Each one passes an image,
 * a namespace, a class name and a callback that lists parent, fields, constructor, methods or
 * attributes on a ScriptClassBuilder. The strings, not the C++ names, are what a lookup by name
 * has to match.
 */
#include "MonoTestClasses.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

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
// Must stay equal to the assembly name that the test environment puts in its manager's list, or
// that manager would look for an image these classes are not in.
constexpr const char* kImage = "MonoTests.dll";

const ScriptClassRegistration<Widget> s_Widget(kImage, "MonoTests", "Widget",
                                               [](ScriptClassBuilder<Widget>& builder)
                                               {
                                                   builder.Field("m_Value", &Widget::m_Value);
                                                   // The constructor stores 7, so Scale(3) on a newly
                                                   // constructed Widget returns 21.
                                                   builder.Constructor<&Widget::Ctor>();
                                                   builder.Method<&Widget::Scale>("Scale");
                                                   // Sum is static, so this is a plain function
                                                   // pointer, while Scale and Fail are pointers to
                                                   // members.
                                                   builder.Method<&Widget::Sum>("Sum");
                                                   builder.Method<&Widget::Fail>("Fail");
                                               });

const ScriptClassRegistration<SpecialWidget>
    s_SpecialWidget(kImage, "MonoTests", "SpecialWidget",
                    [](ScriptClassBuilder<SpecialWidget>& builder)
                    {
                        // OwnOnly is the one method registered on SpecialWidget itself; Scale, Sum
                        // and Fail are registered on Widget and belong to this class through its
                        // parent.
                        builder.Parent<Widget>();
                        builder.Method<&SpecialWidget::OwnOnly>("OwnOnly");
                    });

const ScriptClassRegistration<ThrowingCtor>
    s_ThrowingCtor(kImage, "MonoTests", "ThrowingCtor",
                   [](ScriptClassBuilder<ThrowingCtor>& builder)
                   { builder.Constructor<&ThrowingCtor::Ctor>(); });

// Point has no System::Object base: it stands for a value type whose constructor sets x to 1 and y
// to 2.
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
                 // The class carries the derived attribute and the field the base one. A query for
                 // TagAttribute on the class can match only through inheritance, and a query for
                 // SubTagAttribute on the field has nothing to match.
                 builder.Attribute<SubTagAttribute>();
                 builder.Field("m_Field", &Tagged::m_Field).Attribute<TagAttribute>();
             });

const ScriptClassRegistration<TrackedWrapper>
    s_TrackedWrapper(kImage, "MonoTests", "TrackedWrapper",
                     [](ScriptClassBuilder<TrackedWrapper>& builder)
                     {
                         builder.Parent<OrvixEngine::Object>();
                         // Finalize_Impl is an ordinary member function; naming the Finalize slot
                         // here is what puts it in place of the inherited finaliser.
                         builder.Override<&TrackedWrapper::Finalize_Impl>(
                             "Finalize", System::Object::kSlotFinalize, kScriptMethodFamily);
                     });
} // namespace

void LoadHooks::Throws()
{
    // Recorded before the raise, because control does not come back to this method afterwards.
    s_Calls.push_back("Throws");
    auto* exception = static_cast<System::Exception*>(
        ScriptExceptionNew(ScriptClassOf<System::ArgumentException>(), "hook failed"));
    // The exception is built by hand so the trace can be set before it is raised; the form used in
    // Widget::Fail takes just a message.
    exception->m_StackTrace = ScriptStringNew("MonoTests.LoadHooks.Throws()");
    ScriptRaise(exception);
}

namespace
{
const ScriptClassRegistration<TwinWidget> s_TwinWidget(kImage, "MonoTests", "TwinWidget",
                                                       [](ScriptClassBuilder<TwinWidget>&) {});
// Shares namespace and class name with the registration above, so only the image tells the two
// apart. The shared environment's manager does not list this image.
const ScriptClassRegistration<ExtraTwinWidget>
    s_ExtraTwinWidget("MonoTestsExtra.dll", "MonoTests", "TwinWidget",
                      [](ScriptClassBuilder<ExtraTwinWidget>&) {});

const ScriptClassRegistration<LoadHooks>
    s_LoadHooks(kImage, "MonoTests", "LoadHooks",
                [](ScriptClassBuilder<LoadHooks>& builder)
                {
                    builder.Method<&LoadHooks::First>("First");
                    builder.Method<&LoadHooks::Second>("Second");
                    builder.Method<&LoadHooks::Throws>("Throws");
                });

const ScriptClassRegistration<Camera> s_Camera(kImage, "MonoTests", "Camera",
                                               [](ScriptClassBuilder<Camera>& builder)
                                               { builder.Parent<OrvixEngine::MonoBehaviour>(); });

const ScriptClassRegistration<Game::Mode> s_Mode(kImage, "Game", "Mode",
                                                 [](ScriptClassBuilder<Game::Mode>&) {});
// Mode and Player are registered under "Game", so lookups with the "MonoTests" namespace do not
// apply to them.
const ScriptClassRegistration<Game::Player> s_Player(kImage, "Game", "Player",
                                                     [](ScriptClassBuilder<Game::Player>& builder) {
                                                         builder.Field("mode", &Game::Player::mode);
                                                     });

} // namespace
