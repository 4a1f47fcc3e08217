// What a caller keeps after scheduling jobs: the job group and the tag the
// group will carry once its jobs are done. Groups are recycled; the tag keeps
// a handle meaningful afterwards, since a recycled group's tag has moved past
// it and waiting on the old handle returns at once. Callers embed handles in
// their own objects; a default handle refers to nothing.
#pragma once

#include <cstdint>

struct JobGroup;

struct JobWaitHandle
{
    JobWaitHandle() : m_Group(nullptr), m_Tag(0) {}

    bool IsEmpty() const { return m_Group == nullptr; }

    // Null when there is nothing to wait for.
    JobGroup* m_Group;
    // The group's tag when it was scheduled, plus 2; always even. An odd tag
    // marks a handle holding an open JobFenceCombiner record (see there).
    std::uint32_t m_Tag;
};
