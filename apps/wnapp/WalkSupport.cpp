#include "apps/wnapp/WalkSupport.h"

#include <fstream>
#include <iostream>
#include <memory>

#include "Classes/Live/WNLiveViewController.h"
#include "Classes/Mine/WNSubscribeViewController.h"
#include "Classes/Root/WNTabBarButton.h"
#include "Classes/Root/WNTabBarController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

namespace walk {

bool tapCentre(ui::Window& window, const std::shared_ptr<ui::View>& view) {
    ui::Rect frame = view->convertRectTo(view->bounds(), &window);
    return ui::TouchSimulator(window.shared_from_this()).tap({frame.midX(), frame.midY()});
}

bool closeFirstStartPanel(ui::Window& window) {
    auto* live = findController<WNLiveViewController>(window.rootViewController().get());
    auto panel = live ? std::dynamic_pointer_cast<WNSubscribeViewController>(live->presentedViewController()) : nullptr;
    if (!panel) return false;
    panel->closePanel();
    std::cout << "live tab: closed the followed-competitions panel of the first start" << std::endl;
    return true;
}

bool tapTab(ui::Window& window, const std::string& title, size_t index) {
    auto* tabs = dynamic_cast<WNTabBarController*>(window.rootViewController().get());
    if (!tabs || tabs->presentedViewController() || !tabs->leftTabBarView()) return false;
    auto button = findView<WNTabBarButton>(tabs->leftTabBarView(), [&](const WNTabBarButton& candidate) {
        return candidate.titleForState(ui::ControlState::Normal) == title;
    });
    return button && tapCentre(window, button) && tabs->selectedIndex() == index;
}

uint64_t pollUntil(double timeout, std::function<bool()> done, std::function<void(bool)> then) {
    const double until = foundation::Clock::wallSeconds() + timeout;
    auto timer = std::make_shared<uint64_t>(0);
    *timer = foundation::RunLoop::main().every(0.1, [timer, done, then, until] {
        bool reached = done();
        if (!reached && foundation::Clock::wallSeconds() < until) return;
        foundation::RunLoop::main().cancel(*timer);
        then(reached);
    });
    return *timer;
}

bool writePicture(const std::string& file, const std::function<std::shared_ptr<ui::Image>()>& draw) {
    ui::GraphicsContext::resetCrossedBoxes();
    auto image = draw();
    std::string png = image ? image->pngData() : std::string();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !out.flush()) {
        std::cerr << "could not write the screenshot to " << file << std::endl;
        return false;
    }
    std::cout << "screenshot: " << file << std::endl;
    std::string missing;
    for (const auto& name : ui::GraphicsContext::crossedBoxNames()) missing += (missing.empty() ? " (" : ", ") + name;
    std::cout << "screenshot: " << ui::GraphicsContext::crossedBoxCount() << " crossed boxes"
              << (missing.empty() ? "" : missing + ")") << std::endl;
    return true;
}

uint64_t whenQuiet(double quiet, double timeout, std::function<void(bool)> then) {
    auto lastBusy = std::make_shared<double>(foundation::Clock::wallSeconds());
    return pollUntil(
        timeout,
        [lastBusy, quiet] {
            const double now = foundation::Clock::wallSeconds();
            if (net::HttpSession::tasksInFlight() > 0) *lastBusy = now;
            return now - *lastBusy >= quiet;
        },
        std::move(then));
}

}  // namespace walk
