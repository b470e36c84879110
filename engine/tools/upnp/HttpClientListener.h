#pragma once

namespace tools::upnp {

class HttpClient;

// Told once when an exchange with the gateway ends, however it ended.
class HttpClientListener {
public:
    virtual void onHttpCompleted(HttpClient& client) = 0;
    virtual ~HttpClientListener() = default;
};

}  // namespace tools::upnp
