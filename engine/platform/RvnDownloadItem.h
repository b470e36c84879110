#pragma once
#include <cstdint>
#include <string>

// One offline download task as the engine's download list reports it. The
// member names, trailing underscore included, are the element names of the
// list document, so a value can be set by its element name.
struct RvnDownloadItem {
    std::string apptag_;
    std::string taskid_;
    int64_t state_ = 0;
    std::string stateName_;
    int32_t removedState_ = 0;
    int32_t priority_ = 0;
    int32_t errorCode_ = 0;
    std::string url_;
    std::string filename_;
    std::string filepathTmp_;
    std::string filepath_;
    std::string createTime_;
    float progress_ = 0;        // as the engine reports it
    int64_t finishedSize_ = 0;  // bytes
    int64_t size_ = 0;          // bytes
    std::string fileext_;
    int64_t downloadRate_ = 0;  // bytes per second
    std::string expireTime_;
    int32_t fileErrorCode_ = 0;
    std::string base64Url_;
    std::string other_;

    // Stores text into the member called name, read as that member's type
    // (a leading number; 0 when there is none; out-of-range values clamp).
    // False when no member has that name.
    bool setValue(const std::string& name, const std::string& text);
};
