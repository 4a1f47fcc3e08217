/*
 * Answers HTTP requests over plain POSIX sockets, one thread per connection. AcceptLoop hands each
 * accepted socket to a thread running Serve, which reads the request, logs it, and looks for an
 * answer in m_Routes, then m_Bodies, then the built-in paths. m_Mutex guards the request log, both
 * tables and the list of connection threads; it is held for short lookups and not while sending,
 * so a slow client does not block the others. m_Stopping is atomic because the loops of long
 * answers poll it without the lock.
 */
#include "tests/Support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace
{
// send may take only part of the bytes, so the loop goes on from where the last call stopped.
// MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE could
// end the whole test process. False means the client is gone and the caller should stop sending.
bool SendAllToClient(int socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        const ssize_t count =
            send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

std::string LowerCase(std::string text)
{
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can be.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads one request; false when the client closed before a whole one came.
bool ReadRequest(int socket, LoopbackRequest& request)
{
    std::string received;
    std::size_t headerEnd = std::string::npos;
    char buffer[16384];
    // A header block may arrive split over several reads, so the whole text is searched again
    // after each one. The last read may also carry the start of the body.
    while (headerEnd == std::string::npos)
    {
        const ssize_t count = recv(socket, buffer, sizeof(buffer), 0);
        if (count <= 0)
            return false;
        received.append(buffer, static_cast<std::size_t>(count));
        headerEnd = received.find("\r\n\r\n");
    }
    std::size_t lineEnd = received.find("\r\n");
    const std::string requestLine = received.substr(0, lineEnd);
    // For "GET /text?x=1 HTTP/1.1" the blanks are at 3 and 13, so the method is the first 3
    // characters and the target the 13 - 3 - 1 = 9 characters from position 4.
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // lineEnd stands on the CRLF before the next header line. The last header's own CRLF is where
    // headerEnd points, so reaching it ends the loop; a request without headers never enters it.
    while (lineEnd < headerEnd)
    {
        const std::size_t next = received.find("\r\n", lineEnd + 2);
        const std::string line = received.substr(lineEnd + 2, next - lineEnd - 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos)
        {
            std::string value = line.substr(colon + 1);
            // A value of blanks alone gives npos here, and the erase then leaves it empty.
            value.erase(0, value.find_first_not_of(' '));
            request.headers[LowerCase(line.substr(0, colon))] = value;
        }
        lineEnd = next;
    }
    const auto length = request.headers.find("content-length");
    const std::size_t bodyLength =
        length != request.headers.end() ? std::strtoul(length->second.c_str(), nullptr, 10) : 0;
    // Starts with the body bytes that came along with the headers; the loop reads on until the
    // announced length is there. No Content-Length counts as 0.
    request.body = received.substr(headerEnd + 4);
    while (request.body.size() < bodyLength)
    {
        const ssize_t count = recv(socket, buffer, sizeof(buffer), 0);
        if (count <= 0)
            return false;
        request.body.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

// Used for AddRoute answers; a status not listed here goes out with the placeholder "Status".
const char* ReasonText(int status)
{
    switch (status)
    {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

std::string PathOf(const std::string& target)
{
    // Without a query, find gives npos and substr returns the whole target.
    return target.substr(0, target.find('?'));
}

// extraHeaders is inserted as it stands, so each line in it must bring its own CRLF. A negative
// length leaves Content-Length out, while 0 is still announced.
std::string ResponseHead(int status, const char* reason, const std::string& extraHeaders,
                         long long length)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    head += "Server: loopback\r\nConnection: close\r\n" + extraHeaders;
    if (length >= 0)
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    return head + "\r\n";
}

std::string WholeResponse(int status, const char* reason, const std::string& body,
                          const std::string& extraHeaders = "")
{
    return ResponseHead(status, reason, extraHeaders, static_cast<long long>(body.size())) + body;
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        return;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one, for Url
    // and Port.
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    {
        close(listener);
        return;
    }
    // Set only once every socket call has succeeded, so IsListening stays false after a failure.
    // The thread starts last because AcceptLoop reads m_Listener.
    m_Listener = listener;
    m_Port = ntohs(address.sin_port);
    m_AcceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Set before any join, so that unfinished and slow answers leave their loops. The accept
    // thread is joined next; after that no new connection can be added to the list taken below.
    m_Stopping = true;
    if (m_Listener >= 0)
    {
        // Wakes the blocked accept.
        shutdown(m_Listener, SHUT_RDWR);
        m_AcceptThread.join();
        close(m_Listener);
    }
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The threads are joined outside the lock because Serve takes m_Mutex itself; joining
        // while holding it could deadlock.
        connections.swap(m_Connections);
    }
    for (std::thread& connection : connections)
        connection.join();
}

std::string LoopbackHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_Port) + path;
}

std::vector<LoopbackRequest> LoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

void LoopbackHttpServer::AddBody(const std::string& path, std::string body,
                                 std::size_t sentBytes, int status, std::string extraHeaders)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A second call for the same path replaces the first. announceLength keeps its default of
    // true.
    m_Bodies[path] = AddedBody{std::move(body), sentBytes, status, std::move(extraHeaders)};
}

void LoopbackHttpServer::AddRoute(const std::string& method, const std::string& path,
                                  std::string body, int status, std::string extraHeaders,
                                  bool announceLength)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The -1 becomes the largest size_t, meaning no limit; the route branch of Serve sends the
    // whole body without reading it.
    m_Routes[method + " " + path] = AddedBody{std::move(body), static_cast<std::size_t>(-1), status,
                                              std::move(extraHeaders), announceLength};
}

std::vector<LoopbackRequest> LoopbackHttpServer::RequestsTo(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<LoopbackRequest> found;
    for (const LoopbackRequest& request : m_Requests)
        if (PathOf(request.target) == path)
            found.push_back(request);
    return found;
}

void LoopbackHttpServer::AcceptLoop()
{
    while (!m_Stopping)
    {
        const int client = accept(m_Listener, nullptr, nullptr);
        // The destructor's shutdown makes accept fail, which ends the thread here.
        if (client < 0)
            return;
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Finished threads stay in the list until the destructor joins them. The socket is closed
        // here so that every early return in Serve is covered; for an answer without a length,
        // this close marks the end of the body.
        m_Connections.emplace_back([this, client] {
            Serve(client);
            close(client);
        });
    }
}

void LoopbackHttpServer::Serve(int socket)
{
    LoopbackRequest request;
    if (!ReadRequest(socket, request))
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Logged before the answer goes out, so a client that has its response can already find
        // the request in Requests(). Incomplete requests are not logged.
        m_Requests.push_back(request);
    }
    // Routed by path; a query does not matter.
    const std::string target = PathOf(request.target);
    // Keeps its default status of 200 when neither table matches; /slow and /bytes/ below rely on
    // that.
    AddedBody added;
    bool isAdded = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto route = m_Routes.find(request.method + " " + target);
        if (route != m_Routes.end())
        {
            // Sent outside the lock.
            added = route->second;
            isAdded = true;
        }
    }
    if (isAdded)
    {
        const long long length = added.announceLength ? static_cast<long long>(added.body.size()) : -1;
        SendAllToClient(socket, ResponseHead(added.status, ReasonText(added.status), added.extraHeaders,
                                             length) +
                                    added.body);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The method is not looked at here, so a POST gets the body too. This comes before the
        // built-in paths, so a body added at "/text" takes the place of the built-in answer.
        const auto found = m_Bodies.find(target);
        if (found != m_Bodies.end())
        {
            added = found->second;
            isAdded = true;
        }
    }
    if (isAdded)
    {
        // With a 1000-byte body and sentBytes 300, the head announces 1000, 300 bytes go out, and
        // the loop below holds the connection open until the server stops. The default sentBytes
        // gives 1000, and the loop does not run.
        const std::size_t sent = std::min(added.sentBytes, added.body.size());
        const char* reason = added.status == 200 ? "OK" : "Not Found";
        if (!SendAllToClient(socket, ResponseHead(added.status, reason, added.extraHeaders,
                                                  static_cast<long long>(added.body.size())) +
                                         added.body.substr(0, sent)))
            return;
        while (sent < added.body.size() && !m_Stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    else if (target == "/text")
        SendAllToClient(socket, WholeResponse(200, "OK", "hello from loopback",
                                              "Content-Type: text/plain\r\n"));
    else if (target == "/missing")
        SendAllToClient(socket, WholeResponse(404, "Not Found", "no such page"));
    else if (target == "/echo" && request.method == "POST")
        SendAllToClient(socket, WholeResponse(200, "OK", request.body));
    else if (target == "/slow")
    {
        const char* reason = added.status == 200 ? "OK" : "Not Found";
        // The announced 4000 must match the 4 pieces of 1000 bytes below, filled with 'a' to 'd'.
        if (!SendAllToClient(socket, ResponseHead(added.status, reason, "", 4000)))
            return;
        for (int piece = 0; piece < 4 && !m_Stopping; ++piece)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!SendAllToClient(socket, std::string(1000, char('a' + piece))))
                return;
        }
    }
    else if (target == "/auth")
    {
        const auto authorization = request.headers.find("authorization");
        if (authorization != request.headers.end() &&
            authorization->second == "Basic cGxheWVyOnNlY3JldA==") // player:secret
            SendAllToClient(socket, WholeResponse(200, "OK", "welcome"));
        else
            SendAllToClient(socket,
                            WholeResponse(401, "Unauthorized", "who are you?",
                                          "WWW-Authenticate: Basic realm=\"orvix\"\r\n"));
    }
    else if (target.rfind("/bytes/", 0) == 0)
    {
        // 7 is the length of "/bytes/". Text that is not a number gives 0, hence an empty body.
        const std::size_t size = std::strtoull(target.c_str() + 7, nullptr, 10);
        const char* reason = added.status == 200 ? "OK" : "Not Found";
        if (!SendAllToClient(socket, ResponseHead(added.status, reason, "", static_cast<long long>(size))))
            return;
        std::string piece;
        for (std::size_t at = 0; at < size && !m_Stopping; at += piece.size())
        {
            // Sends at most 64 KiB at a time, so a large N needs little memory: 100000 bytes go as
            // 65536 and then 34464. The pattern is indexed by at + i, the position in the whole
            // body, so it runs on across pieces.
            piece.resize(std::min<std::size_t>(size - at, 65536));
            for (std::size_t i = 0; i < piece.size(); ++i)
                piece[i] = static_cast<char>(LoopbackPatternByte(at + i));
            if (!SendAllToClient(socket, piece))
                return;
        }
    }
    else if (target == "/nolength")
        SendAllToClient(socket, ResponseHead(200, "OK", "", -1) + "until the end");
    else if (target == "/huge")
    {
        // The ll suffix is needed because 3 GiB, 3221225472, does not fit a 32-bit int. After the
        // pause Serve returns and the connection closes far short of the announced length.
        if (SendAllToClient(socket, ResponseHead(200, "OK", "", 3ll << 30) + std::string(1000, 'h')))
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    else if (target == "/redirect")
        SendAllToClient(socket, WholeResponse(302, "Found", "", "Location: /text\r\n"));
    else
        SendAllToClient(socket, WholeResponse(404, "Not Found", ""));
}
