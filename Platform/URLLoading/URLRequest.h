// The request and response records of the URL loading layer, and the
// standard texts of HTTP status codes. Plain values; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Header fields as name and value, in order.
typedef std::vector<std::pair<std::string, std::string>> URLHeaderFields;

struct URLRequest
{
    // "GET", "POST", or another HTTP method sent as it is.
    std::string httpMethod = "GET";
    // http, https or file; a user name and password in it are used as given.
    std::string url;
    // Sent as given; "Content-Length" given here replaces the computed one.
    URLHeaderFields headerFields;
    std::vector<std::uint8_t> body;
};

struct URLResponse
{
    // The URL the response came from (after redirections).
    std::string url;
    // An HTTP or HTTPS response. A file response has no status code (0) and
    // no header fields.
    bool isHTTP = false;
    int statusCode = 0;
    // -1 when the response does not say.
    std::int64_t expectedContentLength = -1;
    // In arrival order; a repeated name is one field, its values joined with
    // ", ".
    URLHeaderFields headerFields;
};

// The standard reason text of an HTTP status code ("Not Found" for 404);
// codes without one get the text of their class ("Client Error" for 4xx),
// others "Unknown".
const char* LocalizedStringForStatusCode(int statusCode);
