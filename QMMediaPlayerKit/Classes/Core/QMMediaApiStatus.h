#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The record of one call of a service interface: how long it took, how it
// ended and how much came back.
class QMMediaApiStatus {
public:
    enum ResultType { Success = 0, Failure = 1 };

    explicit QMMediaApiStatus(std::optional<std::string> name) : name(std::move(name)) {}

    std::optional<std::string> name;
    int64_t consumingTimeIntervalInMilliseconds = 0;
    // The transport error code or the HTTP status.
    int64_t returnCode = 0;
    int64_t responseSize = 0;
    int resultType = Success;
};

// Where the kit hands its interface records: the analytics registry, unless a
// receiver of its own is installed (tests watch the records that way).
class QMMediaApiStatusReporter {
public:
    using Receiver = std::function<void(const QMMediaApiStatus&)>;

    static void setReceiver(Receiver receiver);
    // Hands the record to the receiver, or to the registry without one.
    static void submitAPIStatus(const QMMediaApiStatus& status);
};
