#pragma once
#include <glog/logging.h>

// Guards an invariant of the stack's own code: a broken one stops the process
// through glog's FATAL level, with a text that begins "Assert failed: ".
#define RTMFP_ASSERT(condition, detail)                                         \
    do {                                                                        \
        if (!(condition)) LOG(FATAL) << "Assert failed: " #condition << detail; \
    } while (0)
