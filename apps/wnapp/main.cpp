// wnapp: the application, headless. It runs the start-up against the
// configured service hosts, keeps the main loop running and can print the
// current screen as a view-tree dump.
//   wnapp [--base URL] [--dump-after SECONDS] [--screenshot FILE.png]
// --base points every HTTP host at one server (the demo service);
// --dump-after prints the screen after that many seconds and exits;
// --screenshot writes the screen as a PNG then (or, alone, once start-up is
// done) and exits.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "Classes/AppDelegate/AppDelegate.h"
#include "Classes/AppDelegate/WNApplication.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/API/WNConfigAPI.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/Window.h"

namespace {

struct Options {
    std::string base;
    double dumpAfter = -1;
    std::string screenshot;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (i + 1 >= argc) return false;
        std::string value = argv[++i];
        if (name == "--base") options.base = value;
        else if (name == "--dump-after") options.dumpAfter = std::atof(value.c_str());
        else if (name == "--screenshot") options.screenshot = value;
        else return false;
    }
    return true;
}

void printScreen(AppDelegate& delegate) {
    std::cout << "remote configuration: kIsReleaseKey="
              << foundation::UserDefaults::standard().stringForKey(kIsReleaseKey) << std::endl;
    std::cout << "network status: " << WNGlobleVariate::sharedInstance().networkStatus() << std::endl;
    std::cout << "screen:" << std::endl << ui::ViewDump::dump(*delegate.window()) << std::flush;
}

bool writeScreenshot(const std::string& file) {
    auto image = WNUtitiesMethod::getScreenShot();
    std::string png = image ? image->pngData() : std::string();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !out.flush()) {
        std::cerr << "could not write the screenshot to " << file << std::endl;
        return false;
    }
    std::cout << "screenshot: " << file << std::endl;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << "usage: wnapp [--base URL] [--dump-after SECONDS] [--screenshot FILE.png]" << std::endl;
        return 2;
    }
    if (!options.base.empty()) net::ServiceHosts::shared().setBase(options.base);
    std::cout << "static data host: " << net::ServiceHosts::shared().get(net::ServiceHost::StaticData) << std::endl;

    ui::Application::setShared(std::make_shared<WNApplication>());
    auto delegate = std::make_shared<AppDelegate>();
    AppDelegate::setShared(delegate);
    int count = 0;
    std::cout << "start-up:" << std::endl;
    delegate->setStepObserver([&count](const std::string& step) {
        std::cout << "  " << ++count << ". " << step << std::endl;
    });
    delegate->didFinishLaunchingWithOptions({});
    delegate->applicationDidBecomeActive();

    auto& loop = foundation::RunLoop::main();
    bool screenshotWritten = true;
    if (options.dumpAfter >= 0 || !options.screenshot.empty()) {
        loop.after(std::max(options.dumpAfter, 0.0), [&] {
            if (options.dumpAfter >= 0) printScreen(*delegate);
            if (!options.screenshot.empty()) screenshotWritten = writeScreenshot(options.screenshot);
            loop.stop();
        });
    }
    loop.run();
    delegate->applicationWillTerminate();
    // Let go of the delegate (and its requests) while the transfer thread still runs.
    AppDelegate::setShared(nullptr);
    delegate.reset();
    return screenshotWritten ? 0 : 1;
}
