#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Helpers/PXMagicView/PXCategoryBar.h"
#include "Classes/Helpers/PXMagicView/PXContentView.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace magictest {

using Trace = std::vector<std::string>;

// A page that writes its appearance calls as "p<index>.<call>" into a shared trace.
class TracePage : public ui::ViewController {
public:
    explicit TracePage(std::shared_ptr<Trace> trace) : trace_(std::move(trace)) {}
    size_t index = 0;
    void viewWillAppear(bool) override { log("willAppear"); }
    void viewDidAppear(bool) override { log("didAppear"); }
    void viewWillDisappear(bool) override { log("willDisappear"); }
    void viewDidDisappear(bool) override { log("didDisappear"); }

private:
    void log(const std::string& call) { trace_->push_back("p" + std::to_string(index) + "." + call); }
    std::shared_ptr<Trace> trace_;
};

// A host that supplies one TracePage per title, reused through the page
// cache, and logs its delegate callbacks as "delegate.<call> <index>".
class TraceMagicController : public PXMagicViewController {
public:
    explicit TraceMagicController(std::shared_ptr<Trace> trace) : trace(std::move(trace)) {}

    std::vector<std::string> titles{"新闻", "NBA", "中超", "英超", "数据"};
    std::shared_ptr<Trace> trace;
    int pagesMade = 0;

    std::vector<std::string> categoryNamesForMagicView(PXMagicView&) override { return titles; }
    std::shared_ptr<ui::Button> magicViewCategoryItemForIndex(PXMagicView& view, size_t) override {
        auto item = view.dequeueReusableCatItemWithIdentifier("item");
        if (!item) item = ui::make<ui::Button>();
        item->setTitleColor(ui::Color::blackColor(), ui::ControlState::Normal);
        item->setTitleColor(ui::Color::blueColor(), ui::ControlState::Selected);
        return item;
    }
    std::shared_ptr<ui::ViewController> magicViewViewControllerForIndex(PXMagicView& view, size_t index) override {
        auto page = std::dynamic_pointer_cast<TracePage>(view.dequeueReusableViewControllerWithIdentifier("page"));
        if (!page) {
            page = std::make_shared<TracePage>(trace);
            ++pagesMade;
        }
        page->index = index;
        return page;
    }
    void magicViewViewControllerDidAppeare(PXMagicView&, ui::ViewController&, size_t index) override {
        trace->push_back("delegate.didAppeare " + std::to_string(index));
    }
    void magicViewViewControllerDidDisappeare(PXMagicView&, ui::ViewController&, size_t index) override {
        trace->push_back("delegate.didDisappeare " + std::to_string(index));
    }
    void magicViewDidSelectedItemAtIndex(PXMagicView&, size_t index) override {
        trace->push_back("delegate.didSelected " + std::to_string(index));
    }
};

// Each test runs on the virtual clock with an empty main loop.
class MagicTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual();
        loop.resetForTesting();
        ui::Screen::main().resetForTesting();
    }
    void TearDown() override {
        loop.resetForTesting();
        foundation::Clock::useReal();
    }

    // Only the calls that pages get (not the delegate's).
    static Trace pageCalls(const Trace& trace) {
        Trace pages;
        for (auto& line : trace) {
            if (line.starts_with("p")) pages.push_back(line);
        }
        return pages;
    }

    foundation::RunLoop& loop = foundation::RunLoop::main();
};

}  // namespace magictest
