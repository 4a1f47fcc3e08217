// One net-endpoint process (the manager is one per process) driven through
// its input and read through its output lines. Every wait is bounded and the
// process is ended by its id.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#ifndef ORVIX_NET_ENDPOINT
#error "ORVIX_NET_ENDPOINT names the endpoint program"
#endif

class EndpointProcess
{
public:
    EndpointProcess()
    {
        // A write to an endpoint that has ended fails instead of ending us.
        signal(SIGPIPE, SIG_IGN);
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            close(toChild[1]);
            close(fromChild[0]);
            execl(ORVIX_NET_ENDPOINT, ORVIX_NET_ENDPOINT, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_In = toChild[1];
        m_Out = fromChild[0];
    }
    ~EndpointProcess()
    {
        if (m_In >= 0)
            close(m_In);
        if (m_Pid > 0)
        {
            // It ends when its input closes; a stuck one is ended by its id.
            for (int i = 0; i < 200 && waitpid(m_Pid, nullptr, WNOHANG) == 0; ++i)
                usleep(10000);
            if (waitpid(m_Pid, nullptr, WNOHANG) == 0)
            {
                kill(m_Pid, SIGKILL);
                waitpid(m_Pid, nullptr, 0);
            }
        }
        if (m_Out >= 0)
            close(m_Out);
    }
    EndpointProcess(const EndpointProcess&) = delete;
    EndpointProcess& operator=(const EndpointProcess&) = delete;

    void Send(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(ssize_t(text.size()), write(m_In, text.data(), text.size()));
    }
    // The first output line from now on that holds `part` (within 10 s), or "".
    std::string WaitFor(const std::string& part)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            for (std::size_t i = m_Next; i < m_Lines.size(); ++i)
                if (m_Lines[i].find(part) != std::string::npos)
                {
                    m_Next = i + 1;
                    return m_Lines[i];
                }
            if (std::chrono::steady_clock::now() > end)
                return "";
            pollfd output{m_Out, POLLIN, 0};
            if (poll(&output, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(m_Out, buffer, sizeof(buffer));
            if (got <= 0)
                return "";
            m_Pending.append(buffer, std::size_t(got));
            std::size_t newline;
            while ((newline = m_Pending.find('\n')) != std::string::npos)
            {
                m_Lines.push_back(m_Pending.substr(0, newline));
                m_Pending.erase(0, newline + 1);
            }
        }
    }

private:
    pid_t m_Pid = -1;
    int m_In = -1;
    int m_Out = -1;
    std::string m_Pending;
    std::vector<std::string> m_Lines;
    std::size_t m_Next = 0;
};
