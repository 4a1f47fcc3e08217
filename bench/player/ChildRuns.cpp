/*
 * Sends each run request over a pipe to a forked helper process, which starts the program,
 * measures it and sends the figures back over a second pipe. StartChildRunner makes both pipes and
 * the helper; RunChild writes the argument and environment lists, then reads the result fields in
 * the order ServeRequests writes them. The helper serves one request at a time. The parent's pipe
 * ends and the helper's process id live in file-level variables, so StartChildRunner must come
 * before RunChild, which otherwise returns a run marked as not started.
 */
#include "bench/player/ChildRuns.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace
{
// Both descriptors are meaningful only while s_Runner is not negative; StopChildRunner closes them
// but leaves their numbers in place.
int s_RequestFd = -1;
int s_ResultFd = -1;
pid_t s_Runner = -1;

double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A write may take fewer bytes than asked, so the loop moves on by what went out: 4096 written of
// 10000 leaves 5904 for the next call.
bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size)
{
    char* bytes = static_cast<char*>(data);
    while (size > 0)
    {
        const ssize_t got = read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the other end is closed. It counts as failure, even halfway through a value,
        // and is how the helper learns that no more requests will come.
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The pipe format: plain values as their bytes, a text as its 32-bit length
// and its bytes, a list as its 32-bit count and its entries.
template <typename T> bool WriteValue(int fd, const T& value)
{
    // Raw bytes suit only plain types. Both ends are the same forked program, so sizes and byte
    // order agree.
    return WriteAll(fd, &value, sizeof(value));
}

template <typename T> bool ReadValue(int fd, T& value)
{
    return ReadAll(fd, &value, sizeof(value));
}

bool WriteText(int fd, const std::string& text)
{
    return WriteValue(fd, static_cast<std::uint32_t>(text.size())) &&
           WriteAll(fd, text.data(), text.size());
}

bool ReadText(int fd, std::string& text)
{
    std::uint32_t size = 0;
    if (!ReadValue(fd, size))
        return false;
    text.resize(size);
    return ReadAll(fd, text.data(), size);
}

bool WriteTexts(int fd, const std::vector<std::string>& texts)
{
    if (!WriteValue(fd, static_cast<std::uint32_t>(texts.size())))
        return false;
    for (const std::string& text : texts)
    {
        if (!WriteText(fd, text))
            return false;
    }
    return true;
}

bool ReadTexts(int fd, std::vector<std::string>& texts)
{
    std::uint32_t count = 0;
    if (!ReadValue(fd, count))
        return false;
    texts.resize(count);
    for (std::string& text : texts)
    {
        if (!ReadText(fd, text))
            return false;
    }
    return true;
}

[[noreturn]] void ExecChild(const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment, int outputFd)
{
    // The copies dup2 makes do not inherit O_CLOEXEC, so descriptors 0, 1 and 2 survive execv
    // while the originals close.
    const int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(nullFd, 0);
    dup2(outputFd, 1);
    dup2(nullFd, 2);
    // putenv keeps the pointer instead of copying, so the entries must stay alive until execv;
    // they do, as this function never returns.
    for (const std::string& entry : environment)
        putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. The caller then sees started as true with exit status 127.
    _exit(127);
}

ChildRun RunHere(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment)
{
    ChildRun run;
    int output[2];
    if (arguments.empty() || pipe2(output, O_CLOEXEC) != 0)
        return run;
    const double start = NowMs();
    const pid_t child = fork();
    if (child < 0)
    {
        close(output[0]);
        close(output[1]);
        return run;
    }
    if (child == 0)
    {
        close(output[0]);
        ExecChild(arguments, environment, output[1]);
    }
    // While the helper held this write end open, the read loop below would never see end of file.
    close(output[1]);
    run.started = true;
    std::string pending;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = read(output[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const double at = NowMs() - start;
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        // One read can hold several lines, which then share its arrival time, or part of one:
        // "ab\ncd" yields the line "ab" and keeps "cd" until its newline arrives.
        while ((end = pending.find('\n')) != std::string::npos)
        {
            run.lines.push_back({at, pending.substr(0, end)});
            pending.erase(0, end + 1);
        }
    }
    close(output[0]);
    int status = 0;
    rusage usage{};
    // Reaping comes after the output is drained, so the child cannot block on a full pipe while
    // the helper waits for it.
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR)
    {
    }
    run.wallMs = NowMs() - start;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakMemoryMB = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    run.cpuMs = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
    return run;
}

[[noreturn]] void ServeRequests(int requestFd, int resultFd)
{
    for (;;)
    {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        if (!ReadTexts(requestFd, arguments) || !ReadTexts(requestFd, environment))
            _exit(0);
        const ChildRun run = RunHere(arguments, environment);
        bool ok = WriteValue(resultFd, run.started) && WriteValue(resultFd, run.exitStatus) &&
                  WriteValue(resultFd, run.wallMs) && WriteValue(resultFd, run.cpuMs) &&
                  WriteValue(resultFd, run.peakMemoryMB) &&
                  WriteValue(resultFd, static_cast<std::uint32_t>(run.lines.size()));
        for (const ChildLine& line : run.lines)
            ok = ok && WriteValue(resultFd, line.atMs) && WriteText(resultFd, line.text);
        if (!ok)
            _exit(1);
    }
}
} // namespace

// compare clips to the line's length, so a line shorter than the prefix does not match; an empty
// prefix matches the first line.
double ChildRun::LineTimeMs(const char* prefix) const
{
    const std::size_t length = std::strlen(prefix);
    for (const ChildLine& line : lines)
    {
        if (line.text.compare(0, length, prefix) == 0)
            return line.atMs;
    }
    return -1.0;
}

bool StartChildRunner()
{
    int requests[2];
    int results[2];
    if (pipe2(requests, O_CLOEXEC) != 0)
        return false;
    if (pipe2(results, O_CLOEXEC) != 0)
    {
        close(requests[0]);
        close(requests[1]);
        return false;
    }
    const pid_t runner = fork();
    if (runner == 0)
    {
        // The helper must drop its copy of the request pipe's write end, or its own read would
        // never see the parent close the pipe.
        close(requests[1]);
        close(results[0]);
        ServeRequests(requests[0], results[1]);
    }
    close(requests[0]);
    close(results[1]);
    if (runner < 0)
    {
        close(requests[1]);
        close(results[0]);
        return false;
    }
    s_Runner = runner;
    s_RequestFd = requests[1];
    s_ResultFd = results[0];
    return true;
}

void StopChildRunner()
{
    if (s_Runner < 0)
        return;
    // Closing the request pipe ends the helper's loop, so it has to come before waitpid, which
    // would otherwise wait forever.
    close(s_RequestFd);
    close(s_ResultFd);
    int status = 0;
    waitpid(s_Runner, &status, 0);
    s_Runner = -1;
}

ChildRun RunChild(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment)
{
    ChildRun run;
    if (s_Runner < 0 || !WriteTexts(s_RequestFd, arguments) ||
        !WriteTexts(s_RequestFd, environment))
        return run;
    // The reads block until the child has been reaped, since the helper sends nothing earlier. A
    // failed read returns a fresh ChildRun, so half-filled results never reach the caller.
    std::uint32_t lineCount = 0;
    if (!ReadValue(s_ResultFd, run.started) || !ReadValue(s_ResultFd, run.exitStatus) ||
        !ReadValue(s_ResultFd, run.wallMs) || !ReadValue(s_ResultFd, run.cpuMs) ||
        !ReadValue(s_ResultFd, run.peakMemoryMB) || !ReadValue(s_ResultFd, lineCount))
        return ChildRun{};
    run.lines.resize(lineCount);
    for (ChildLine& line : run.lines)
    {
        if (!ReadValue(s_ResultFd, line.atMs) || !ReadText(s_ResultFd, line.text))
            return ChildRun{};
    }
    return run;
}
