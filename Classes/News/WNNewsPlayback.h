#pragma once
#include <map>
#include <memory>
#include <string>

class News;
class QMMediaPlayRequest;
struct NewsRichVideo;

// The play requests of the news pages and the resume positions of the inline
// videos of a rich article. Only on-demand inline videos are remembered: a
// live broadcast has no position to come back to, and a video news always
// starts from its beginning.
class WNNewsPlayback {
public:
    // The video of a video news: (vid, on demand, title, current user or "").
    static std::shared_ptr<QMMediaPlayRequest> videoNewsRequest(const News& detail);
    // An inline video: on demand when its data-type is "video", live
    // otherwise; named after the article, not the video's caption.
    static std::shared_ptr<QMMediaPlayRequest> inlineRequest(const NewsRichVideo& video, const News& detail);

    // Keeps the position of the inline video playing so far (when it is on
    // demand and has an id) and forgets its request.
    void backupPlayTime(double position);
    // Where the video with this id starts next (seconds, 0 when unknown).
    double resumePosition(const std::string& vid) const;
    // The inline request played to its end: an on-demand video starts from 0
    // next time and is no longer current; a live one stays current.
    void videoDidPlayToEnd();
    // Another article: every remembered position goes.
    void forgetPositions() { videoTimeDict_.clear(); }

    std::shared_ptr<QMMediaPlayRequest> request;
    const std::map<std::string, double>& videoTimeDict() const { return videoTimeDict_; }

private:
    bool isRememberable() const;

    // Video id → seconds.
    std::map<std::string, double> videoTimeDict_;
};
