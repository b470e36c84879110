#pragma once

// The application's session with the hosted comment service.
class WNReplyDataManager {
public:
    static constexpr const char* kLaunchTimeKey = "LaunchTime";

    // Writes now as "yyyy-MM-dd HH:mm:ss.sss" (GMT+08:00) under "LaunchTime".
    static void setLaunchTime();
    // Registers the application with the comment service and signs the
    // current user in (or signs out when there is none); answers come later.
    static void startCommentService();
};
