#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The pre-match support counters of the user host, kept while the service
// runs and seeded from <data>/user/updown.json ({"votes": {matchId: {teamId: count}}}):
//   /user/v1/updown/?matchId=M&type=1                                 the counters
//   /user/v1/updown/?matchId=M&type=1&teamId=T&updown=1&_method=POST  one vote, then the counters
// Both answer {"matchId": M, "competitors": [{"id": T, "vote": N}, ...]} in the
// service's envelope; a request without a matchId, or a vote without a numeric
// teamId, gets an error envelope.
class SupportVoteHandler : public HttpHandler {
public:
    static constexpr const char* kPath = "/user/v1/updown/";

    // Throws std::runtime_error when the seed file is there but malformed.
    explicit SupportVoteHandler(const std::filesystem::path& dataDir);

    std::optional<DemoResponse> handle(const DemoRequest& request) override;

private:
    DemoResponse counters(const std::string& matchId) const;

    // matchId → teamId → supporters.
    std::map<std::string, std::map<int64_t, int64_t>> votes_;
};

}  // namespace demo
