#include "Classes/Chat/WNChatSendStateLabel.h"

#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Helpers/WNUtitiesMethod.h"

WNChatSendStateLabel::WNChatSendStateLabel() {
    setFont(ui::Font::systemFont(10));
    setHidden(true);
}

void WNChatSendStateLabel::showStateOf(const WNChatMessage* message) {
    using State = WNChatMessage::SendState;
    const State state = message ? message->sendState() : State::Received;
    const bool shown = state == State::Sending || state == State::NotSent;
    setHidden(!shown);
    setText(state == State::Sending ? kSendingText : state == State::NotSent ? kNotSentText : "");
    setTextColor(WNUtitiesMethod::colorWithHexColorString(state == State::NotSent ? "#f5483c" : "#999999"));
    const ui::Size size = intrinsicContentSize();
    setFrame({frame().origin.x, frame().origin.y, size.width, size.height});
}
