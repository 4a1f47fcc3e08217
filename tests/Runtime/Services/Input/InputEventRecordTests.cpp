/*
 * Checks that an event record owns its command name: a copy or an assignment carries the plain
 * values over and duplicates the text, so the two records never share a buffer. KeyDown fills the
 * fields, and ExpectSameValues compares them after a copy. The name is checked apart, by pointer
 * and by content.
 */
#include "Runtime/Services/Input/InputEventRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
InputEventRecord KeyDown(const char* commandName)
{
    InputEventRecord record;
    record.type = 4;
    record.mousePosition = Vector2f(10.5f, -3.0f);
    record.delta = Vector2f(1.0f, 2.0f);
    record.button = 1;
    record.modifiers = 3;
    record.pressure = 0.5f;
    record.clickCount = 2;
    record.character = u'x';
    record.keyCode = 120;
    record.SetCommandName(commandName);
    return record;
}

// Leaves out the command name, because its pointers must differ while the text matches; callers
// compare that themselves.
void ExpectSameValues(const InputEventRecord& expected, const InputEventRecord& actual)
{
    EXPECT_EQ(expected.type, actual.type);
    EXPECT_EQ(expected.mousePosition, actual.mousePosition);
    EXPECT_EQ(expected.delta, actual.delta);
    EXPECT_EQ(expected.button, actual.button);
    EXPECT_EQ(expected.modifiers, actual.modifiers);
    EXPECT_EQ(expected.pressure, actual.pressure);
    EXPECT_EQ(expected.clickCount, actual.clickCount);
    EXPECT_EQ(expected.character, actual.character);
    EXPECT_EQ(expected.keyCode, actual.keyCode);
}
} // namespace

TEST(InputEventRecord, NewRecordIsAnIgnoredEventWithNothingElse)
{
    const InputEventRecord record;
    EXPECT_EQ(11, record.type);
    EXPECT_EQ(Vector2f(0, 0), record.mousePosition);
    EXPECT_EQ(0, record.button);
    EXPECT_EQ(0, record.keyCode);
    EXPECT_EQ(nullptr, record.GetCommandName());
}

TEST(InputEventRecord, CopiesOwnTheirCommandName)
{
    const InputEventRecord source = KeyDown("Copy");
    const InputEventRecord copy(source);
    ExpectSameValues(source, copy);
    ASSERT_NE(nullptr, copy.GetCommandName());
    // Equal pointers would mean a shared buffer, which would tie the copy's text to the life of
    // the source.
    EXPECT_NE(source.GetCommandName(), copy.GetCommandName());
    EXPECT_STREQ("Copy", copy.GetCommandName());

    // Assignment replaces the target's own text; a source without one clears it.
    InputEventRecord target = KeyDown("Paste");
    target = source;
    ExpectSameValues(source, target);
    EXPECT_STREQ("Copy", target.GetCommandName());
    EXPECT_NE(source.GetCommandName(), target.GetCommandName());
    target = InputEventRecord();
    EXPECT_EQ(11, target.type);
    EXPECT_EQ(nullptr, target.GetCommandName());

    const InputEventRecord nameless(InputEventRecord{});
    EXPECT_EQ(nullptr, nameless.GetCommandName());
}

TEST(InputEventRecord, SelfAssignmentAndRenamingFromItsOwnTextKeepTheName)
{
    InputEventRecord record = KeyDown("SelectAll");
    const InputEventRecord& alias = record;
    // An assignment that dropped the target's text before reading the source would lose the name
    // here, as both are one object.
    record = alias;
    EXPECT_STREQ("SelectAll", record.GetCommandName());
    // The argument points into the record's own buffer: 6 characters past the start of "SelectAll"
    // is "All". The new text has to be copied before the old buffer is released.
    record.SetCommandName(record.GetCommandName() + 6);
    EXPECT_STREQ("All", record.GetCommandName());
    record.SetCommandName(nullptr);
    EXPECT_EQ(nullptr, record.GetCommandName());
}
