#pragma once
#include <string>

#include "platform/ui/Label.h"

class WNChatMessage;

// The small word beside one of the user's own lines while it is on its way
// ("发送中") or once it could not be sent ("未发送", in red); hidden for a
// line that went out and for every line of somebody else, so no line that
// failed ever looks sent.
class WNChatSendStateLabel : public ui::Label {
public:
    static constexpr const char* kSendingText = "发送中";
    static constexpr const char* kNotSentText = "未发送";

    WNChatSendStateLabel();
    // Shows the line's state and sizes the label to its word.
    void showStateOf(const WNChatMessage* message);
    std::string className() const override { return "WNChatSendStateLabel"; }
};
