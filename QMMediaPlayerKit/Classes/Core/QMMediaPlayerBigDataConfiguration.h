#pragma once
#include <string>

// The application name and version carried by the playback reports.
class QMMediaPlayerBigDataConfiguration {
public:
    std::string appName;
    std::string version;
};
