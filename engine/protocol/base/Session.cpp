#include "engine/protocol/base/Session.h"

#include <strings.h>

#include "engine/protocol/base/Manager.h"
#include "engine/protocol/base/ProtocolType.h"
#include "engine/protocol/base/Timer.h"

namespace protocol::base {

Session::Session(Manager* manager, const std::string& remoteId) : manager(manager), remoteId(remoteId) {}

Session::~Session() = default;

void Session::OnTimer(int32_t timerId, Timer* timer, int error) {}

bool Session::Open() {
    opened = true;
    return true;
}

bool Session::Close() {
    opened = false;
    return true;
}

bool Session::SendMessage(const Message& message) { return false; }

bool Session::SendData(const StreamDataBatch& batch) { return false; }

bool Session::SendStreamCommand(const StreamCommand& command) { return false; }

int64_t Session::GetReceiveSpeed() { return -1; }

int64_t Session::UpdateReceiveSpeed(int64_t now, bool force) { return -1; }

bool Session::IsConnected() const { return ready; }

bool Session::IsCdn() const { return manager->IsCdn(); }

void Session::ScheduleTimer(int32_t timerId, Timer& timer, int64_t milliseconds) {
    timer.ArmFor(*this, milliseconds, [timerId, &timer](Session& self) { self.OnTimer(timerId, &timer, 0); });
}

int32_t Session::GetProtocolType() const { return manager->protocolType; }

const char* Session::GetProtocolName() const { return base::GetProtocolName(GetProtocolType()); }

int32_t Session::GetTerminalType() {
    if (terminalType == kTerminalUnknown && !manager->IsCdn()) {
        terminalType = ClassifyTerminal(terminalDescription.empty() ? name : terminalDescription);
    }
    return terminalType;
}

int32_t Session::ClassifyTerminal(const std::string& description) {
    const std::string prefix = description.substr(0, description.find('/'));
    static const struct {
        const char* name;
        int32_t type;
    } kNamed[] = {
        {"un", kTerminalPc}, {"pc", kTerminalPc}, {"tv", kTerminalTv}, {"box", kTerminalBox}, {"mp", kTerminalMobile}};
    for (const auto& entry : kNamed) {
        if (strcasecmp(prefix.c_str(), entry.name) == 0) return entry.type;
    }
    if (prefix.empty()) return kTerminalUnknown;
    switch (prefix[0]) {
        case 'C':
        case 'T':
        case 'c':
        case 't': return kTerminalBox;
        case 'S':
        case 'X':
        case 's':
        case 'x': return kTerminalTv;
        default: return kTerminalMobile;
    }
}

}  // namespace protocol::base
