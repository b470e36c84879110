#include "Classes/News/WNNewsShare.h"

#include "Classes/Share/WNShareViewController.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/NewsRichVideo.h"
#include "analytics/WNAnalyticsService.h"

namespace {

constexpr int64_t kPictureArticle = 2;

}  // namespace

std::optional<WNNewsShareTarget> WNNewsShare::targetOf(const News* news) {
    if (!news) return std::nullopt;
    switch (news->newsType()) {
        case News::kRichArticle: return WNNewsShareTarget{kRichArticleShare, news->newsIdText()};
        case News::kVideoArticle: return WNNewsShareTarget{kVideoShare, news->vid()};
        case kPictureArticle: return WNNewsShareTarget{kPictureArticleShare, news->newsIdText()};
        default: return std::nullopt;
    }
}

std::optional<WNNewsShareTarget> WNNewsShare::playerTargetOf(const News* news, const NewsRichVideo* inlineVideo) {
    if (!news) return std::nullopt;
    switch (news->newsType()) {
        case News::kRichArticle:
            return WNNewsShareTarget{kVideoShare, inlineVideo ? inlineVideo->data_vid.value_or("") : ""};
        case News::kVideoArticle: return WNNewsShareTarget{kVideoShare, news->vid()};
        default: return std::nullopt;
    }
}

void WNNewsShare::configure(WNShareViewController& panel, const std::optional<WNNewsShareTarget>& target,
                            const News* news) {
    if (target) {
        panel.setShareInfoType(target->shareInfoType);
        panel.setShareContentId(target->contentId);
    }
    panel.setParentViewTitle(kParentViewTitle);
    // The event names the article by its own key ("newsid"), also when a video is shared.
    WNAnalyticsService::appPrepareShareNews(news ? news->newsIdText() : std::string());
}
