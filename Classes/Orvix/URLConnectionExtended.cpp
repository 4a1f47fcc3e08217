/*
 * Wraps a blocking request in a job: customSendAsynchronousRequest queues a SendRequestOperation,
 * whose Execute sends the request and then hands the outcome to the handler.
 */
#include "Classes/Orvix/URLConnectionExtended.h"

#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Threads/OperationQueue.h"

#include <memory>
#include <utility>

namespace
{
class SendRequestOperation : public MessageLoopJobTypes::MessageLoopJob
{
public:
    SendRequestOperation(const URLRequest& request, URLRequestCompletionHandler handler)
        : m_Request(request), m_Handler(std::move(handler))
    {
    }

    void Execute() override
    {
        URLResponse response;
        std::vector<std::uint8_t> data;
        std::string error;
        const bool answered = SendSynchronousURLRequest(m_Request, response, data, error);
        // An empty handler is accepted: the request has been sent by now, and its outcome is
        // dropped.
        if (!m_Handler)
            return;
        // The pointers refer to locals of Execute, so a handler has to copy whatever it keeps.
        if (answered)
            m_Handler(&response, &data, nullptr);
        else
            m_Handler(nullptr, nullptr, &error);
    }

private:
    URLRequest m_Request;
    URLRequestCompletionHandler m_Handler;
};
} // namespace

void customSendAsynchronousRequest(const URLRequest& request, OperationQueue& queue,
                                   URLRequestCompletionHandler completionHandler)
{
    queue.AddOperation(std::make_unique<SendRequestOperation>(request, std::move(completionHandler)));
}
