// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) inside the test or
// benchmark process, so transport tests never need the network. One thread
// accepts; each connection gets a thread, answers one request and closes.
//
// Routes (by path; a query is ignored):
//   GET  /text            200 "hello from loopback" with its length
//   GET  /missing         404 with the body "no such page"
//   POST /echo            200 with the request's body
//   GET  /slow            200, 4 pieces of 1000 bytes, 100 ms apart
//   GET  /auth            401 with a basic challenge (realm "orvix") unless the
//                         request carries user "player", password "secret";
//                         then 200 "welcome"
//   GET  /bytes/N         200 with N bytes of LoopbackPatternByte
//   GET  /nolength        200 "until the end", no length (ends at close)
//   GET  /redirect        302 to /text
//   GET  a path given to AddBody: 200 (or the status given) with that body
//                         and any extra headers (see AddBody)
//   a method and path given to AddRoute: that answer, before any other route
//   GET  /huge            200 announcing 3 GiB, then 1000 bytes, a pause of
//                         300 ms, and the connection closes
// Anything else: 404 with an empty body.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LoopbackRequest
{
    std::string method;
    // The request target as sent ("/text?x=1").
    std::string target;
    // Names in lower case; a repeated name keeps its last value.
    std::map<std::string, std::string> headers;
    std::string body;
};

// Byte i of a /bytes/N body.
inline std::uint8_t LoopbackPatternByte(std::size_t i)
{
    return static_cast<std::uint8_t>((i * 31 + (i >> 8)) & 0xff);
}

class LoopbackHttpServer
{
public:
    LoopbackHttpServer();
    // Stops accepting and waits for every connection thread.
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // False when no socket could be bound (then every URL is refused).
    bool IsListening() const { return m_Listener >= 0; }
    int Port() const { return m_Port; }
    // "http://127.0.0.1:<port><path>".
    std::string Url(const std::string& path) const;

    // Serves body at path, announcing its whole length. With sentBytes below
    // the body's size only that many bytes go out and the connection stays
    // open, the download unfinished, until the server stops. A status other
    // than 200 goes out with the reason "Not Found". extraHeaders are whole
    // header lines, each ending in CRLF ("Content-Type: text/plain\r\n").
    void AddBody(const std::string& path, std::string body,
                 std::size_t sentBytes = static_cast<std::size_t>(-1), int status = 200,
                 std::string extraHeaders = "");

    // Answers requests of that method ("POST", "GET", ...) at path with the
    // status (its standard reason text) and body, whole, plus the extra
    // header lines. Without announceLength no Content-Length goes out and
    // the body ends when the connection closes. A later call for the same
    // method and path replaces it.
    void AddRoute(const std::string& method, const std::string& path, std::string body,
                  int status = 200, std::string extraHeaders = "", bool announceLength = true);

    // The requests answered so far, with their bodies, in arrival order.
    std::vector<LoopbackRequest> Requests() const;
    // Those whose path (the target without its query) is path.
    std::vector<LoopbackRequest> RequestsTo(const std::string& path) const;

private:
    void AcceptLoop();
    void Serve(int socket);

    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::thread m_AcceptThread;
    mutable std::mutex m_Mutex;
    std::vector<std::thread> m_Connections;
    std::vector<LoopbackRequest> m_Requests;
    struct AddedBody
    {
        std::string body;
        std::size_t sentBytes;
        int status = 200;
        std::string extraHeaders;
        bool announceLength = true;
    };
    std::map<std::string, AddedBody> m_Bodies;
    // By method, a blank, and path.
    std::map<std::string, AddedBody> m_Routes;
};
