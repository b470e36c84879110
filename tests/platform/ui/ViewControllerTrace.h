#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace uitest {

using Trace = std::vector<std::string>;

// A controller that writes each life-cycle call as "name.call" into a shared trace.
class ViewControllerTrace : public ui::ViewController {
public:
    ViewControllerTrace(std::string name, std::shared_ptr<Trace> trace)
        : name_(std::move(name)), trace_(std::move(trace)) {}

    void viewDidLoad() override { log("load"); }
    void viewWillAppear(bool) override { log("willAppear"); }
    void viewDidAppear(bool) override { log("didAppear"); }
    void viewWillDisappear(bool) override { log("willDisappear"); }
    void viewDidDisappear(bool) override { log("didDisappear"); }
    void willMoveToParentViewController(ui::ViewController* parent) override {
        log(parent ? "willMove" : "willMove(nil)");
    }
    void didMoveToParentViewController(ui::ViewController* parent) override {
        ui::ViewController::didMoveToParentViewController(parent);
        log(parent ? "didMove" : "didMove(nil)");
    }
    void didReceiveMemoryWarning() override { log("memoryWarning"); }

    void log(const std::string& call) { trace_->push_back(name_ + "." + call); }

private:
    std::string name_;
    std::shared_ptr<Trace> trace_;
};

}  // namespace uitest
