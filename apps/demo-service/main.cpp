// demo-service: the stand-in for the service's hosts on loopback.
//   demo-service [--port N] [--data DIR] [--log FILE]
// The first line of output is "listening on 127.0.0.1:PORT"; --port 0 (the
// default) picks a free port. It binds loopback only. Each request is then
// logged as one JSON line.
#include <cstdlib>
#include <iostream>
#include <string>

#include "apps/demo-service/DemoService.h"
#include "apps/demo-service/FixtureHandler.h"
#include "apps/demo-service/RequestLog.h"

namespace {

struct Options {
    const std::string address = "127.0.0.1";
    int port = 0;
    std::string dataDir = WN_DEFAULT_DATA_DIR;
    std::string logFile;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (i + 1 >= argc) return false;
        std::string value = argv[++i];
        if (name == "--port") options.port = std::atoi(value.c_str());
        else if (name == "--data") options.dataDir = value;
        else if (name == "--log") options.logFile = value;
        else return false;
    }
    return options.port >= 0 && options.port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << "usage: demo-service [--port N] [--data DIR] [--log FILE]" << std::endl;
        return 2;
    }
    try {
        demo::RequestLog log(options.logFile);
        demo::DemoService service(options.address, static_cast<uint16_t>(options.port), log);
        auto fixtures = std::make_unique<demo::FixtureHandler>(options.dataDir);
        size_t routes = fixtures->routeCount();
        service.addHandler(std::move(fixtures));
        std::cout << "listening on " << options.address << ":" << service.port() << std::endl;
        std::cerr << "demo-service: " << routes << " fixture routes from " << options.dataDir << std::endl;
        service.run();
        std::cerr << "demo-service: stopped" << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "demo-service: " << error.what() << std::endl;
        return 1;
    }
}
