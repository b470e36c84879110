#pragma once
#include <memory>
#include <string>
#include <utility>

#include "Classes/Base/WNBaseViewController.h"
#include "Classes/Share/WNShareInputViewControllerDelegate.h"
#include "Classes/Share/WNShareViewControllerDelegate.h"
#include "NetworkService/API/RequestCallBackDelegate.h"

class WNShareInfoAPI;
namespace net {
class HttpSession;
}
class WNShareItem;
namespace ui {
class Button;
class Image;
class Label;
}  // namespace ui

// The share sheet a shareable page presents over itself: Sina Weibo, WeChat
// friends and WeChat Moments. The opener sets parentViewTitle and
// shareInfoType, then shareContentId last (the id setter fetches the item's
// share text with the type current at that moment).
class WNShareViewController : public WNBaseViewController,
                              public RequestCallBackDelegate,
                              public WNShareInputViewControllerDelegate {
public:
    static constexpr const char* kFallbackTitle = "澜途体育APP-最全的中文赛事视频直播APP";
    static constexpr const char* kFallbackDesc = "澜途体育";
    static constexpr const char* kLogoImageName = "me_image_logo";
    static constexpr const char* kSuccessTip = "分享成功";
    static constexpr const char* kFailureTip = "分享失败";
    static constexpr int kSinaWeiboTag = 100;
    static constexpr int kWeChatSessionTag = 101;
    static constexpr int kWeChatTimelineTag = 102;
    static constexpr unsigned kMediaTypeWebPage = 3;
    static constexpr unsigned kMediaTypeVideo = 6;
    // Pictures above this many bytes are sent redrawn at 100 x 100.
    static constexpr size_t kPictureRedrawBytes = 15000;
    // The share picture download gives up after this many seconds.
    static constexpr double kPictureTimeout = 10.0;

    WNShareViewController();
    ~WNShareViewController() override;

    // The landing page shared when the item has no link of its own.
    static std::string landingPageUrl();

    void setDelegate(const std::shared_ptr<WNShareViewControllerDelegate>& opener);

    long shareInfoType() const { return shareInfoType_; }
    void setShareInfoType(long type) { shareInfoType_ = type; }
    const std::string& shareContentId() const { return shareContentId_; }
    // A different id empties the share texts and fetches the item's; the same id does nothing.
    void setShareContentId(const std::string& identifier);
    const std::string& parentViewTitle() const { return parentViewTitle_; }
    void setParentViewTitle(std::string title) { parentViewTitle_ = std::move(title); }
    // The item's share texts: fetched, else the fallback ones.
    const std::string& shareTitle() const { return shareTitle_; }
    const std::string& shareDesc() const { return shareDesc_; }
    const std::string& sharePic() const { return sharePic_; }
    const std::string& shareUrl() const { return shareUrl_; }
    // The channel name of the last chosen target.
    const std::string& shareChannel() const { return shareChannel_; }
    bool isShareShow() const { return isShareShow_; }
    bool isInputShow() const { return isInputShow_; }

    const std::shared_ptr<WNShareInfoAPI>& shareInfoManager();
    void loadData();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;
    void inputViewWillDisappear(WNShareInputViewController& page) override;

    // A tap on a target's button (by its tag).
    void shareItemAction(int tag);
    // The close button or a touch on the mask.
    void cancelAction();
    void hideAnimation();

    // The platform type and media type of the last chosen target.
    unsigned shareType() const { return shareType_; }
    unsigned mediaType() const { return mediaType_; }
    // The picture bytes sent for downloaded ones: as they are, a 100 x 100
    // JPEG past kPictureRedrawBytes, the logo when they do not decode.
    static std::string sharePictureData(const std::string& pictureData);
    // Tells the delegate sharing ended after the hide animation.
    void finishSharing();

    const std::shared_ptr<ui::View>& maskView() const { return maskView_; }
    const std::shared_ptr<ui::View>& platformView() const { return platformView_; }
    const std::shared_ptr<ui::Label>& tittleLabel() const { return tittleLabel_; }
    const std::shared_ptr<WNShareItem>& sinaWeiboButton() const { return sinaWeiboButton_; }
    const std::shared_ptr<WNShareItem>& weChatSessionButton() const { return weChatSessionButton_; }
    const std::shared_ptr<WNShareItem>& weChatTimelineButton() const { return weChatTimelineButton_; }

private:
    void useFallbackTexts();
    void shareAction();
    void presentCompose();
    void shareAPPClientContent(const std::string& channel);
    void sendContent(const std::string& picture);
    void handleResult(int state, bool hasError, long errorCode, const std::string& errorInfo);
    static std::string logoPictureData();
    void shareCompletionHandler();
    void updateShareItemEnable();
    std::shared_ptr<WNShareViewControllerDelegate> openerDelegate() const { return delegate_.lock(); }

    std::weak_ptr<WNShareViewControllerDelegate> delegate_;
    std::weak_ptr<ui::ViewController> defaultViewController_;
    long shareInfoType_ = 0;
    std::string shareContentId_;
    std::string parentViewTitle_;
    std::string shareTitle_;
    std::string shareDesc_;
    std::string sharePic_;
    std::string shareUrl_;
    std::string shareChannel_;
    bool isShareShow_ = false;
    bool isInputShow_ = false;
    std::shared_ptr<ui::View> maskView_;
    std::shared_ptr<ui::View> platformView_;
    std::shared_ptr<ui::Label> tittleLabel_;
    std::shared_ptr<WNShareItem> sinaWeiboButton_;
    std::shared_ptr<WNShareItem> weChatSessionButton_;
    std::shared_ptr<WNShareItem> weChatTimelineButton_;
    std::shared_ptr<WNShareInfoAPI> shareInfoManager_;
    unsigned shareType_ = 0;
    unsigned mediaType_ = 0;
    std::unique_ptr<net::HttpSession> pictureSession_;
    size_t notificationToken_ = 0;
};
