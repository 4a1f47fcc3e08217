// InputEventRecord: one input or GUI event as the GUI event queue, the
// immediate-mode GUI and the script Event class hold it. Plain values plus an
// owned command name; copies duplicate the name, so each record frees its own.
#pragma once

#include "Runtime/Base/Math/Vector2f.h"

#include <cstdint>

struct InputEventRecord
{
    // The type of a new record: an event that carries nothing yet.
    static constexpr std::int64_t kTypeIgnore = 11;

    InputEventRecord() = default;
    InputEventRecord(const InputEventRecord& other);
    InputEventRecord& operator=(const InputEventRecord& other);
    ~InputEventRecord();

    // Replaces the owned command name with a copy of name (none for null).
    void SetCommandName(const char* name);
    const char* GetCommandName() const { return commandName; }

    std::int64_t type = kTypeIgnore;
    Vector2f mousePosition{0.0f, 0.0f};
    Vector2f delta{0.0f, 0.0f};
    std::int32_t button = 0;
    std::int32_t modifiers = 0;
    float pressure = 0.0f;
    std::int32_t clickCount = 0;
    std::uint16_t character = 0;
    std::uint16_t keyCode = 0;

private:
    void CopyValues(const InputEventRecord& other);

    // Zero-terminated UTF-8, allocated with kMemNewDelete; null when none.
    char* commandName = nullptr;
};
