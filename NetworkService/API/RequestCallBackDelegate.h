#pragma once

class WNRequest;

// How a request tells its page the outcome; both calls are optional.
class RequestCallBackDelegate {
public:
    virtual ~RequestCallBackDelegate() = default;
    // The answer was valid and the request has filled responseModel.
    virtual void requestCallbackSuccess(WNRequest& request) {}
    // Transport failure or error envelope; error, errorModel and
    // responseModel tell the details. An error of code -999 is a cancellation.
    virtual void requestCallbackFailure(WNRequest& request) {}
};
