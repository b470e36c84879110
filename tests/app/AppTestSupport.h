#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log/Logger.h"

namespace ui {
class View;
}

namespace apptest {

// Keeps every log line written while it is installed.
class CapturingLogger : public logging::Logger {
public:
    // Read directly only where no other thread logs (the tracker's senders do).
    std::vector<std::string> lines;
    bool contains(const std::string& text) const;

protected:
    void writeLine(const std::string& line, const logging::LogMessage& message) override;

private:
    mutable std::mutex mutex_;
};

// While it lives, the shared store fails every save, as on a full disk.
class FullStore {
public:
    FullStore();
    ~FullStore();
    FullStore(const FullStore&) = delete;
    FullStore& operator=(const FullStore&) = delete;
};

// Puts the process-wide state the application shell keeps back to its start:
// singletons, user defaults, notification observers, loggers, the main loop
// and the real clock.
void resetAppState();

// A tip HUD with this text shows at or under the view.
bool tipShows(const std::shared_ptr<ui::View>& root, const std::string& text);

}  // namespace apptest
