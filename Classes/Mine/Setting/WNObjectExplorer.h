#pragma once

// The in-app object explorer with its network debugging. It exists in
// debug builds only: a release build carries neither the explorer nor its
// entry on the diagnostics page.
#ifndef WN_DEBUG_TOOLS
#define WN_DEBUG_TOOLS 0
#endif

#if WN_DEBUG_TOOLS
#include <memory>

namespace ui {
class View;
}

class WNObjectExplorer {
public:
    static constexpr const char* kName = "调试工具";

    static WNObjectExplorer& sharedManager();
    bool isNetworkDebuggingEnabled() const { return networkDebugging_; }
    void setNetworkDebuggingEnabled(bool enabled) { networkDebugging_ = enabled; }
    // Shows the explorer's bar over the application's key window.
    void showExplorer();
    bool isShowing() const;

private:
    bool networkDebugging_ = false;
    std::weak_ptr<ui::View> bar_;
};
#endif
