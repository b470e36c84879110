#pragma once

#include "NetworkService/API/RequestCallBackDelegate.h"

namespace apptest {

// Counts the answers a request hands its delegate.
struct RequestRecorder : RequestCallBackDelegate {
    int successes = 0;
    int failures = 0;
    void requestCallbackSuccess(WNRequest&) override { ++successes; }
    void requestCallbackFailure(WNRequest&) override { ++failures; }
    int calls() const { return successes + failures; }
};

}  // namespace apptest
