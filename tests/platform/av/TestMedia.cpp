#include "tests/platform/av/TestMedia.h"

#include <string>

#include "tests/support/TestSupport.h"

namespace avtest {

const TestMedia& TestMedia::shared() {
    static const TestMedia media = [] {
        TestMedia found;
        found.dir = WN_AV_TEST_MEDIA;
        std::string duration;
        found.made = std::filesystem::exists(found.dir / "garbage.ts") &&
                     testsupport::runCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                                 (found.dir / "video.m3u8").string(),
                                             &duration) == 0 &&
                     !duration.empty();
        if (found.made) found.hlsDuration = std::stod(duration);
        return found;
    }();
    return media;
}

}  // namespace avtest
