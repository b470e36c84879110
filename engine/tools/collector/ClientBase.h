#pragma once

namespace core::supernode {
class Url;
}

namespace tools::collector {

class ReportClient;

// A record the report collector receives: it writes its path and query into
// a URL that the report client queues.
class ClientBase {
public:
    virtual ~ClientBase() = default;
    // Writes the keys every report carries; subclasses call it first, then
    // set the path and add their own keys.
    virtual void buildParams(ReportClient& client, core::supernode::Url& url) const;
};

}  // namespace tools::collector
