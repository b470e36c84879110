#pragma once
#include <glog/logging.h>

#include "amf_errors.h"

// Runs one step over a message's bytes. A failure of those bytes (a bad
// value, a length past the end, an overlong integer, a kind not handled) is
// the failure of that message only: it is logged after text and the step
// reports false.
namespace rtmfplib_client {

template <class Step>
bool decode_or_log(const char* text, Step&& step) {
    try {
        step();
        return true;
    } catch (const rtmfplib::amf::amf_fail_base& failure) {
        LOG(INFO) << text << failure.what();
    } catch (const rtmfplib::reader_overbound& failure) {
        LOG(INFO) << text << failure.what();
    } catch (const rtmfplib::bit7var_overflow& failure) {
        LOG(INFO) << text << failure.what();
    } catch (const rtmfplib::still_not_implied& failure) {
        LOG(INFO) << text << failure.what();
    }
    return false;
}

}  // namespace rtmfplib_client
