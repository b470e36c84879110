#pragma once
#include <optional>
#include <string>

class News;
class WNShareViewController;
struct NewsRichVideo;

// What the share panel of a news page asks the share information for: a
// rich article by its id (11), a video news by its video id (2), a picture
// article by its id (4); other kinds share nothing of their own.
struct WNNewsShareTarget {
    long shareInfoType = 0;
    std::string contentId;

    bool operator==(const WNNewsShareTarget& other) const = default;
};

class WNNewsShare {
public:
    static constexpr const char* kParentViewTitle = "新闻详情";
    static constexpr long kRichArticleShare = 11;
    static constexpr long kVideoShare = 2;
    static constexpr long kPictureArticleShare = 4;

    // The article as the page shows it.
    static std::optional<WNNewsShareTarget> targetOf(const News* news);
    // From the player's own share button: the video that plays (the inline
    // video of a rich article, or the video news itself).
    static std::optional<WNNewsShareTarget> playerTargetOf(const News* news, const NewsRichVideo* inlineVideo);
    // Gives the panel its subject (none leaves it as it was), the opening
    // page's name, and reports the share under the article's id.
    static void configure(WNShareViewController& panel, const std::optional<WNNewsShareTarget>& target,
                          const News* news);
};
