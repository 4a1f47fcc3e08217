// Combines several for-each groups into one handle: waiting for the handle
// waits for all of them. Begin puts a record into the handle, each
// ScheduleJobForEach adds a group to it, and End schedules one job that
// waits for every group of the record and then frees it; the handle then
// holds that job's group.
//
// Between Begin and End the handle holds the record, not a group (its tag is
// odd): SyncFence and the schedule calls refuse such a handle with a report.
// One thread drives a combiner from Begin to End.
#pragma once

#include "Runtime/Base/Jobs/JobScheduler.h"

namespace JobFenceCombiner
{
// Waits for the handle's old group, then opens a record for `capacity`
// groups (memory label TempJobAlloc) inside the handle.
void Begin(JobWaitHandle& handle, int capacity);
// As ScheduleJobForEachDepends, adding the new group to the handle's record.
// A record that is already full reports the overflow and waits for the new
// group at once, so it is still done when the combined handle is.
void ScheduleJobForEach(JobWaitHandle& handle, JobForEachFunction function, void* userData,
                        int count, const JobWaitHandle& dependsOn, JobCompletionFunction completion,
                        int mode);
// Schedules the job that waits for the record's groups (in `mode`) and puts
// its handle in place of the record.
void End(JobWaitHandle& handle, int mode);
} // namespace JobFenceCombiner
