// An asynchronous request built from the synchronous one, for plug-ins and
// native code (the engine's own downloads use WWWConnection.h): the request
// runs as one operation on the caller's queue, blocking that queue's thread
// for its whole length, and the completion handler runs on that same thread.
#pragma once

#include "Platform/URLLoading/URLRequest.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class OperationQueue;

// Response and data on success; error (and neither of the others) on failure.
typedef std::function<void(const URLResponse* response, const std::vector<std::uint8_t>* data,
                           const std::string* error)>
    URLRequestCompletionHandler;

// Any thread; returns at once. The operation owns a copy of the request and
// the handler until it has run. On the main queue the request blocks the
// frame whose message loop runs it; a serial queue runs such requests one
// after the other.
void customSendAsynchronousRequest(const URLRequest& request, OperationQueue& queue,
                                   URLRequestCompletionHandler completionHandler);
