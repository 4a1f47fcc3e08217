// OrvixEngine.Event over the engine's event bodies: construction and the
// native record, the current and master event, properties and flags, hash,
// equality and text.
#include "IMGUIScriptTestSupport.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"

#include <cstdint>
#include <string>

namespace
{
using OrvixEngine::Event;
using OrvixEngine::EventModifiers;
using OrvixEngine::EventType;
using OrvixEngine::KeyCode;
using OrvixEngine::Vector2;

// Looks straight at the native record behind an event, past the script properties. The event must
// hold a record, and the reference ends with it.
InputEventRecord& Record(Event* event)
{
    return *static_cast<InputEventRecord*>(event->m_Ptr);
}

// Takes the modifiers as a plain integer so that callers can join bits, such as 1 | 32.
Event* NewEvent(EventType type, std::int32_t modifiers = 0)
{
    auto* event = ScriptNew<Event>();
    event->set_type(type);
    event->set_modifiers(static_cast<EventModifiers>(modifiers));
    return event;
}

Event* KeyEvent(EventType type, KeyCode key, std::int32_t modifiers = 0)
{
    Event* event = NewEvent(type, modifiers);
    event->set_keyCode(key);
    return event;
}

Event* MouseEvent(EventType type, Vector2 position, std::int32_t modifiers = 0)
{
    Event* event = NewEvent(type, modifiers);
    event->set_mousePosition(position);
    return event;
}

class ScriptEvent : public ManagedGUITest
{
};

TEST_F(ScriptEvent, ConstructorsMakeCopyOrAdoptTheRecordAndCopyingFromNullAllocatesNothing)
{
    auto* fresh = ScriptNew<Event>();
    ASSERT_NE(nullptr, fresh->m_Ptr);
    EXPECT_EQ(EventType::Ignore, fresh->get_rawType()) << "a fresh record carries nothing";

    fresh->set_type(EventType::KeyDown);
    fresh->set_keyCode(KeyCode::Z);
    auto* copy = ScriptNew<Event>(fresh);
    // Separate records let either event be changed or finalised without touching the other.
    ASSERT_NE(fresh->m_Ptr, copy->m_Ptr) << "a record of its own";
    EXPECT_EQ(KeyCode::Z, copy->get_keyCode());
    EXPECT_EQ(EventType::KeyDown, copy->get_rawType());

    // The constructor raises before the record is made: the handle stays empty.
    auto* refused = ScriptAllocate<Event>();
    // The object was allocated without running a constructor, so Ctor can be called by hand and
    // the object is still at hand after the raise.
    EXPECT_EQ("System.ArgumentException: Event to copy from is null",
              RaisedText([&] { refused->Ctor(static_cast<Event*>(nullptr)); }));
    EXPECT_EQ(nullptr, refused->m_Ptr);

    // The pointer constructor takes the record over; finalising frees it once.
    void* record = copy->m_Ptr;
    // Detaches the record from the copy, so that the adopting event is its one owner; with two
    // owners it would be freed twice.
    copy->m_Ptr = nullptr;
    auto* adopted = ScriptNew<Event>(record);
    EXPECT_EQ(record, adopted->m_Ptr);
    EXPECT_EQ(KeyCode::Z, adopted->get_keyCode());
    // Called directly so that the result does not wait for a collection. The first call frees the
    // record and clears the pointer, and the second finds null and has nothing to free.
    adopted->Finalize_Impl();
    EXPECT_EQ(nullptr, adopted->m_Ptr);
    adopted->Finalize_Impl();
    EXPECT_EQ("System.NullReferenceException: GetRef", RaisedText([&] { adopted->get_keyCode(); }))
        << "a handle without a record fails in the body";
}

TEST_F(ScriptEvent, CurrentFallsBackToTheMasterEventAndTheNativeGUIReadsTheSameRecord)
{
    Event::Internal_MakeMasterEventCurrent();
    Event* master = Event::masterEvent;
    ASSERT_NE(nullptr, master);
    EXPECT_EQ(master, Event::get_current());
    // The native GUI state holds the record's address, not the script object, so a change of
    // current event has to update both sides.
    EXPECT_EQ(master->m_Ptr, GetGUIState().currentEvent);
    Event::Internal_MakeMasterEventCurrent();
    EXPECT_EQ(master, Event::masterEvent) << "made once";

    Event* other = NewEvent(EventType::Repaint);
    Event::set_current(other);
    EXPECT_EQ(other, Event::get_current());
    EXPECT_EQ(other->m_Ptr, GetGUIState().currentEvent);
    Event::set_current(nullptr);
    EXPECT_EQ(master, Event::get_current());
    EXPECT_EQ(master->m_Ptr, GetGUIState().currentEvent);

    // Before there is a master event, null has nothing to fall back to.
    Event::masterEvent = nullptr;
    // With no master event the null argument raises instead of leaving the GUI without a current
    // event.
    EXPECT_EQ("System.NullReferenceException", RaisedClass([] { Event::set_current(nullptr); }));
    // The master goes back before the last reset, which would otherwise raise as it did just
    // above. That reset also keeps later tests from seeing this test's event as current.
    Event::masterEvent = master;
    Event::set_current(nullptr);
}

TEST_F(ScriptEvent, PropertiesReachTheRecordThroughTheirBindings)
{
    // Clearing the current event at the end falls back to the master event.
    Event::Internal_MakeMasterEventCurrent();
    Event* event = ScriptNew<Event>();
    event->set_type(EventType::MouseDrag);
    event->set_mousePosition({3.5f, -2.0f});
    event->set_delta({0.25f, 4.0f});
    event->set_button(2);
    // 5 is shift (1) and alt (4) together.
    event->set_modifiers(static_cast<EventModifiers>(5));
    event->set_pressure(0.75f);
    event->set_clickCount(3);
    event->set_character(u'\u00e9');
    event->set_keyCode(KeyCode::F15);
    event->set_commandName(ScriptStringNew("Copy"));

    // The stored values are read from the record first and through the getters afterwards, so a
    // setter and getter that were wrong in the same way could not cover for each other.
    const InputEventRecord& record = Record(event);
    EXPECT_EQ(3, record.type);
    // Another event is current here, so the values below must come from this event's own record.
    ASSERT_NE(event->m_Ptr, GetGUIState().currentEvent) << "not the current event";
    EXPECT_EQ(Vector2f(3.5f, -2.0f), record.mousePosition);
    EXPECT_EQ(Vector2f(0.25f, 4.0f), record.delta);
    EXPECT_EQ(2, record.button);
    EXPECT_EQ(5, record.modifiers);
    EXPECT_EQ(0.75f, record.pressure);
    EXPECT_EQ(3, record.clickCount);
    EXPECT_EQ(0xE9, record.character);
    // The record stores the key as a number, and 296 is the value of F15.
    EXPECT_EQ(296, record.keyCode);
    // The name passed to the setter does not reach the record, and the getter then gives empty
    // text rather than null.
    EXPECT_EQ(nullptr, record.GetCommandName()) << "scripts cannot name commands";

    EXPECT_EQ(EventType::MouseDrag, event->get_type()) << "its own type, not the current one's";
    EXPECT_EQ(3.5f, event->get_mousePosition().x);
    EXPECT_EQ(4.0f, event->get_delta().y);
    EXPECT_EQ(2, event->get_button());
    EXPECT_EQ(0.75f, event->get_pressure());
    EXPECT_EQ(3, event->get_clickCount());
    EXPECT_EQ(u'\u00e9', event->get_character());
    EXPECT_EQ(KeyCode::F15, event->get_keyCode());
    EXPECT_EQ("", Text(event->get_commandName()));

    // The ray is fixed whatever is set.
    event->set_mouseRay(event->get_mouseRay());
    // Writing the ray back has no effect: origin and direction both read (0, 1, 0).
    const OrvixEngine::Ray ray = event->get_mouseRay();
    EXPECT_EQ(1.0f, ray.m_Origin.y);
    EXPECT_EQ(0.0f, ray.m_Origin.x + ray.m_Origin.z);
    EXPECT_EQ(1.0f, ray.m_Direction.y);
    EXPECT_EQ(0.0f, ray.m_Direction.x + ray.m_Direction.z);

    // Use makes it used; a disabled GUI shows key events to no control.
    Event::set_current(event);
    event->Use();
    EXPECT_EQ(EventType::Used, event->get_rawType());
    // Use has replaced the type, so a key type is set again before the disabled GUI is asked.
    event->set_type(EventType::KeyDown);
    GetGUIState().enabled = 0;
    EXPECT_EQ(EventType::Ignore, event->GetTypeForControl(7));
    // The GUI state is shared, so it is enabled again at once; the repaint then passes through
    // unchanged.
    GetGUIState().enabled = 1;
    event->set_type(EventType::Repaint);
    EXPECT_EQ(EventType::Repaint, event->GetTypeForControl(7));
    Event::set_current(nullptr);
}

TEST_F(ScriptEvent, PopEventTakesTheQueueInOrderAndANullEventFails)
{
    // The two records differ in x alone, which is what shows the order they come out in.
    for (float x : {1.0f, 2.0f})
    {
        InputEventRecord record;
        record.type = kEventMouseDown;
        record.mousePosition = Vector2f(x, 0.0f);
        // The local record dies at the end of each pass, while the pops below still read its
        // position, so the queue holds a copy.
        GetInputEventQueue().QueueEvent(record);
    }
    EXPECT_EQ(2, Event::GetEventCount());
    // One event serves both pops; each pop overwrites what its record held.
    Event* event = ScriptNew<Event>();
    ASSERT_TRUE(Event::PopEvent(event));
    EXPECT_EQ(1.0f, event->get_mousePosition().x);
    ASSERT_TRUE(Event::PopEvent(event));
    EXPECT_EQ(2.0f, event->get_mousePosition().x);
    // An empty queue is reported by false, not by a raise.
    EXPECT_FALSE(Event::PopEvent(event));
    EXPECT_EQ(0, Event::GetEventCount());
    // Nothing is left in the queue at this point, so a null event is refused even when there is
    // nothing to take.
    EXPECT_EQ("System.NullReferenceException", RaisedClass([] { Event::PopEvent(nullptr); }));
}

TEST_F(ScriptEvent, EachFlagPropertyOwnsItsBitAndTheKindsFollowTheType)
{
    // Pairs a modifier bit with its accessors as member pointers, so one loop covers them all. A
    // null setter marks a property that can only be read.
    struct Flag
    {
        std::int32_t bit;
        bool (Event::*get)();
        void (Event::*set)(bool);
    };
    const Flag flags[] = {
        {1, &Event::get_shift, &Event::set_shift},
        {2, &Event::get_control, &Event::set_control},
        {4, &Event::get_alt, &Event::set_alt},
        {8, &Event::get_command, &Event::set_command},
        {16, &Event::get_numeric, &Event::set_numeric},
        {32, &Event::get_capsLock, &Event::set_capsLock},
        {64, &Event::get_functionKey, nullptr},
    };
    Event* event = ScriptNew<Event>();
    for (const Flag& flag : flags)
    {
        // Every other bit set, and none: only this bit moves.
        for (std::int32_t others : {0x7F & ~flag.bit, 0})
        {
            // 0x7F is the seven bits together. For alt (4) the two starting values are 0x7B and 0,
            // so a getter that looked at a neighbouring bit would fail on the first.
            event->set_modifiers(static_cast<EventModifiers>(others));
            EXPECT_FALSE((event->*flag.get)()) << flag.bit;
            // The function key has no setter, so its bit is put in through the modifiers as a
            // whole.
            if (flag.set == nullptr)
            {
                event->set_modifiers(static_cast<EventModifiers>(others | flag.bit));
            }
            else
            {
                (event->*flag.set)(true);
                EXPECT_EQ(others | flag.bit, static_cast<std::int32_t>(event->get_modifiers()));
            }
            EXPECT_TRUE((event->*flag.get)()) << flag.bit;
            if (flag.set != nullptr)
            {
                (event->*flag.set)(false);
                // Clearing the flag must bring back exactly the starting bits.
                EXPECT_EQ(others, static_cast<std::int32_t>(event->get_modifiers()));
            }
        }
    }

    // Inside the clip, where the type reads as stored.
    GetGUIState().clip.mouseInClip = 1;
    for (std::int32_t type = 0; type <= 16; ++type)
    {
        event->set_type(static_cast<EventType>(type));
        // Key down and key up are 4 and 5; the mouse kinds are 0 to 3. The loop runs on to 16 so
        // that the remaining types are shown to be neither.
        EXPECT_EQ(type == 4 || type == 5, event->get_isKey()) << type;
        EXPECT_EQ(type <= 3, event->get_isMouse()) << type;
    }
}

TEST_F(ScriptEvent, EqualityIgnoresCapsLockButTheHashDoesNot)
{
    // Both events have shift (1), and the second has caps lock (32) as well.
    Event* key = KeyEvent(EventType::KeyDown, KeyCode::A, 1);
    Event* capsKey = KeyEvent(EventType::KeyDown, KeyCode::A, 1 | 32);
    EXPECT_TRUE(key->Equals(capsKey));
    EXPECT_TRUE(capsKey->Equals(key));
    // The key code of A is 97, and 97 * 37 is 3589. Or-ing in 1 leaves 3589, as that bit is
    // already set; or-ing in 33 gives 3621, so two equal events have different hashes.
    EXPECT_EQ(97 * 37 | 1, key->GetHashCode());
    EXPECT_EQ(97 * 37 | 33, capsKey->GetHashCode());

    struct Case
    {
        const char* what;
        Event* a;
        Event* b;
        bool equal;
    };
    // Kept in a variable because a repaint equals itself but not another repaint, so the table
    // needs the same object on both sides of one row.
    Event* repaint = NewEvent(EventType::Repaint);
    const Case cases[] = {
        {"another key", key, KeyEvent(EventType::KeyDown, KeyCode::B, 1), false},
        {"another modifier", key, KeyEvent(EventType::KeyDown, KeyCode::A, 1 | 2), false},
        {"key up against key down", key, KeyEvent(EventType::KeyUp, KeyCode::A, 1), false},
        {"mouse within the tolerance", MouseEvent(EventType::MouseDrag, {1.0f, 2.0f}),
         MouseEvent(EventType::MouseDrag, {1.000001f, 2.0f}), true},
        {"mouse apart", MouseEvent(EventType::MouseDrag, {1.0f, 2.0f}),
         MouseEvent(EventType::MouseDrag, {1.1f, 2.0f}), false},
        {"two repaints", repaint, NewEvent(EventType::Repaint), false},
        {"the same repaint", repaint, repaint, true},
    };
    // In the mouse rows a gap of 0.000001 still counts as equal, while 0.1 does not.
    for (const Case& c : cases)
        EXPECT_EQ(c.equal, c.a->Equals(c.b)) << c.what;
    EXPECT_FALSE(key->Equals(nullptr));
    EXPECT_FALSE(key->Equals(ScriptNew<OrvixEngine::GUIContent>())) << "another class";

    const Vector2 position{1.0f, 2.0f};
    // The product is taken unsigned, where overflow wraps by definition; in signed arithmetic it
    // would be undefined. The modifier bits are or-ed in last, here 4 for alt.
    EXPECT_EQ(static_cast<std::int32_t>(
                  static_cast<std::uint32_t>(Vector2(position).GetHashCode_Impl()) * 37u) |
                  4,
              MouseEvent(EventType::MouseMove, position, 4)->GetHashCode());
    // A repaint has neither key nor position to mix in and no modifiers here, which leaves the
    // plain factor 37.
    EXPECT_EQ(37, repaint->GetHashCode());
}

TEST_F(ScriptEvent, TextNamesEachKindsValuesInOrder)
{
    Event* typed = KeyEvent(EventType::KeyDown, KeyCode::A, 1 | 2);
    typed->set_character(u'a');
    Event* command = NewEvent(EventType::CommandRun);
    // The name is written to the native record, because the script setter does not store it.
    Record(command).SetCommandName("Paste");
    // Parts without a value are left out: the key up has no character and the mouse move has no
    // key. A whole coordinate prints without a fraction, so 2.0 reads as 2, and a repaint is the
    // bare kind without the word Event.
    const struct
    {
        Event* event;
        const char* text;
    } cases[] = {
        {typed, "Event KeyDown character 97 modifiers Shift, Control key A"},
        {KeyEvent(EventType::KeyUp, KeyCode::F1, 64), "Event KeyUp modifiers FunctionKey key F1"},
        {MouseEvent(EventType::MouseMove, {1.5f, 2.0f}, 4),
         "Event MouseMove at (1.5, 2) modifiers Alt"},
        {command, "Event CommandRun command Paste"},
        {NewEvent(EventType::Repaint), "Repaint"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, Text(c.event->ToString()));
}
} // namespace
