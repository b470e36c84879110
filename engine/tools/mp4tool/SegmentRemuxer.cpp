#include "engine/tools/mp4tool/SegmentRemuxer.h"

#include "engine/tools/mp4tool/ByteArray.h"
#include "engine/tools/mp4tool/FileHandler.h"
#include "engine/tools/mp4tool/Mp4Handler.h"

namespace tools::mp4tool {

RemuxResult SegmentRemuxer::remux(std::string segment, const MediaInfo& hint) {
    RemuxResult result;
    ByteArray data;
    data.length = segment.size();
    data.limit = segment.size();
    data.storage = std::move(segment);
    FileHandler fileHandler;
    if (!fileHandler.parse(data)) {
        result.failedStep = RemuxResult::Step::kParse;
        result.error = fileHandler.error;
        return result;
    }
    Mp4Handler mp4Handler;
    if (!mp4Handler.writeMp4(hint, fileHandler.audio.track(), fileHandler.video.track(), result.mp4)) {
        result.failedStep = RemuxResult::Step::kWrite;
        result.error = mp4Handler.error();
        result.mp4.clear();
    }
    return result;
}

}  // namespace tools::mp4tool
