#include "platform/ui/Application.h"

#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchDispatcher.h"

namespace ui {

namespace {

std::shared_ptr<Application>& installed() {
    static std::shared_ptr<Application> application;
    return application;
}

}  // namespace

Application::Application() : dispatcher_(std::make_unique<TouchDispatcher>()) {}

Application::~Application() = default;

Application& Application::shared() {
    auto& app = installed();
    if (!app) app = std::make_shared<Application>();
    return *app;
}

void Application::setShared(std::shared_ptr<Application> application) { installed() = std::move(application); }

void Application::sendEvent(const Event& event) {
    if (ignoring_ > 0) {
        for (auto& touch : event.allTouches()) {
            if (touch->phase() == TouchPhase::Began) return;
        }
    }
    dispatcher_->dispatch(event);
}

void Application::endIgnoringInteractionEvents() {
    if (ignoring_ > 0) --ignoring_;
}

}  // namespace ui
