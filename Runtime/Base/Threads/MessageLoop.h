// The main-thread message loop: code on any thread hands a job to the main
// thread, which runs it during its next frame (PlayerLoop calls
// ExecuteMessageLoopJobs once per frame).
#pragma once

#include <memory>
#include <utility>

namespace MessageLoopJobTypes
{
class MessageLoopJob
{
public:
    virtual ~MessageLoopJob() = default;
    virtual void Execute() = 0;
};

// Calls a function without arguments.
template <typename Function> class MessageLoopJob0 : public MessageLoopJob
{
public:
    explicit MessageLoopJob0(Function function) : m_Function(function) {}
    void Execute() override { m_Function(); }

private:
    Function m_Function;
};

// Calls a function with two arguments copied at posting time (the engine
// uses it with a string and a bool).
template <typename Function, typename Arg1, typename Arg2>
class MessageLoopJob2 : public MessageLoopJob
{
public:
    MessageLoopJob2(Function function, Arg1 arg1, Arg2 arg2)
        : m_Function(function), m_Arg1(std::move(arg1)), m_Arg2(std::move(arg2))
    {
    }
    void Execute() override { m_Function(m_Arg1, m_Arg2); }

private:
    Function m_Function;
    Arg1 m_Arg1;
    Arg2 m_Arg2;
};
} // namespace MessageLoopJobTypes

// Any thread: appends the job at the back of the queue; the loop owns it from
// now on. Jobs still queued at process exit are dropped without running.
void PostMessageLoopJob(std::unique_ptr<MessageLoopJobTypes::MessageLoopJob> job);

// Main thread, once per frame: runs the jobs queued so far in posting order,
// outside the queue's lock, and deletes each after it ran. Jobs posted
// meanwhile (also by the running jobs) wait for the next call.
void ExecuteMessageLoopJobs();
