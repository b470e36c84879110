#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Classes/Album/PXDisplayer.h"
#include "Classes/Album/WNAlbumImagesToolView.h"
#include "Classes/Album/WNNavigationTransition.h"
#include "Classes/Comment/WNAlbumCommentController.h"
#include "Classes/Share/WNBaseSharedViewController.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationControllerDelegate.h"

namespace ui {
class AlertView;
class Image;
class ImageView;
class Label;
class NavigationController;
class PanGestureRecognizer;
}  // namespace ui
class AlbumInfo;
class News;
class WNAlbumDisplayerController;
class WNNewsAPI;
class WNPasteLabel;

// What the album browser tells the detail pane that embeds it; both optional.
class WNAlbumDisplayerControllerDelegate {
public:
    virtual ~WNAlbumDisplayerControllerDelegate() = default;
    // The full-screen browser's comment panel finished loading.
    virtual void displayerDidFinishRefreshComment(WNAlbumDisplayerController& displayer) {}
    // The text of the image on screen changed (the pane shows it while the
    // browser is embedded and hides its own).
    virtual void displayerDidChangeContentText(const std::string& text) {}
};

// The album browser: the album's images in a carousel with the page label
// ("3/12"), and in full screen also the title, time, the image's text, the
// tool bar (comment, share, collect), the comment panel that slides in from
// the right, and saving the shown image to the photo library.
//
// Embedded in the Albums tab's detail pane it is a plain image area; a tap
// or an outward pinch moves this very controller into a pushed full-screen
// page with the custom transition, a tap or an inward pinch brings it back.
// Opened by album id (a push notification) or with a stored album (the
// favourites) it is independent: full screen from the start, leaving by the
// standard pop.
class WNAlbumDisplayerController : public WNBaseSharedViewController,
                                   public PXDisplayerDataSource,
                                   public PXDisplayerDelegate,
                                   public ui::NavigationControllerDelegate,
                                   public WNAlbumImagesToolDelegate,
                                   public ui::GestureRecognizerDelegate,
                                   public WNAlbumCommentControllerDelegate,
                                   public WNNavigationTransitionDelegate,
                                   public RequestCallBackDelegate,
                                   public ui::AlertViewDelegate {
public:
    // Direction of the comment panel's drag, one value for every browser.
    enum PanLock { kPanNone = 0, kPanVertical = 1, kPanHorizontal = 2 };
    static constexpr int kSaveAlertTag = 1001;
    static constexpr const char* kPlaceholderImage = "album_1150_646";
    // The size the pictures are asked for, put before the file extension.
    static constexpr const char* kSizeComponent = "169";
    static constexpr const char* kSaveQuestion = "保存到本地相册";
    static constexpr const char* kSaveResultTitle = "保存图片结果提示";
    static constexpr const char* kEmptyImage = "图片为空，不能保存";
    static constexpr const char* kSaveFailed = "保存图片失败";
    static constexpr const char* kSaveSucceeded = "保存图片成功";
    static constexpr const char* kPageColor = "#00cfd1";
    static constexpr double kPanelWidth = 450;  // of 1024
    static constexpr double kAnimationDuration = 0.25;
    static constexpr double kLongPressDuration = 1.0;
    static constexpr int kShareAlbum = 12;

    WNAlbumDisplayerController();
    ~WNAlbumDisplayerController() override;

    // ---- set-up and content
    bool isIndependent = true;
    std::weak_ptr<WNAlbumDisplayerControllerDelegate> delegate;
    void setAlbumId(const std::string& albumId);
    const std::string& albumId() const { return albumId_; }
    void setNewsInfo(std::shared_ptr<News> album);
    const std::shared_ptr<News>& newsInfo() const { return newsInfo_; }
    const std::vector<std::shared_ptr<AlbumInfo>>& imageList() const { return imageList_; }
    // Reloads the comment panel's list while embedded.
    void refreshComment();
    // A black view holding a copy of the image on show; the caller frames it.
    std::shared_ptr<ui::View> customSnapshotView();
    bool isDisplaying() const { return isDisplaying_; }
    static int panLock();

    // ---- views, made on first use
    const std::shared_ptr<PXDisplayer>& displayer();
    const std::shared_ptr<WNAlbumImagesToolView>& toolView();
    const std::shared_ptr<WNAlbumCommentController>& commentVC();
    const std::shared_ptr<WNPasteLabel>& contentLabel();
    const std::shared_ptr<ui::ImageView>& failedView();
    const std::shared_ptr<ui::View>& backgroundView();
    const std::shared_ptr<ui::Label>& timeLabel();
    const std::shared_ptr<ui::Label>& titleNameLabel();
    const std::shared_ptr<ui::Label>& pageLabel();
    const std::shared_ptr<ui::ImageView>& maskView();
    const std::shared_ptr<WNNewsAPI>& albumAPI();
    const std::shared_ptr<ui::View>& snapshotView() const { return snapshotView_; }
    const std::shared_ptr<ui::AlertView>& saveAlertView() const { return saveAlertView_; }

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void networkChanged(long status) override;
    void appDidReceiveNotification(const foundation::Notification& notification) override;

    // ---- carousel
    int numberOfImagesInDisplayer(PXDisplayer& displayer) override;
    void displayerLoadImage(PXDisplayer& displayer, ui::ImageView& imageView, int index) override;
    void displayerDidDisplayImageAtIndex(PXDisplayer& displayer, int index) override;
    void displayerDidSelectedImageAtIndex(PXDisplayer& displayer, int index) override;

    // ---- tool bar, comment panel, request
    void commentAction() override;
    void shareAction() override;
    void commentPageDidFinishRefresh(WNAlbumCommentController& panel) override;
    void commentPageCommentCountDidChange(WNAlbumCommentController& panel, long count) override;
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;

    // ---- navigation
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning> animationControllerForOperation(
        ui::NavigationController& navigationController, ui::NavigationOperation operation, ui::ViewController& from,
        ui::ViewController& to) override;
    void didShowViewController(ui::NavigationController& navigationController, ui::ViewController& viewController,
                               bool animated) override;
    void navigationTransitionDidComplete(WNNavigationTransition& transition) override;
    // Embedded → pushed full screen, or full screen → popped.
    void updateDisplayerMode();

    // ---- gestures, the comment panel and saving (WNAlbumDisplayerGestures.cpp)
    void handlePinchGesture(ui::GestureRecognizer& pinch);
    void handlePanGesture(ui::GestureRecognizer& pan);
    void longPressAction(ui::GestureRecognizer& press);
    void showCommentAnimation();
    void hideCommentAnimation();
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;
    void alertViewClickedButton(ui::AlertView& alert, int buttonIndex) override;
    void saveImageToPhotos(const std::shared_ptr<ui::Image>& image);
    void imageDidFinishSaving(const std::string& error);

private:
    std::shared_ptr<WNAlbumDisplayerController> self();
    void updateContentText();
    void updatePageLabelInfo();
    void showFailedIfNeeded();
    void updateAlbumState();
    // Lays the view out again at once (the panel's place, the mask, the label).
    void updateLayoutNow();
    void setNavigationDelegate(ui::NavigationController* navigation);
    void handlePanGestureMove(ui::PanGestureRecognizer& pan);
    void handlePanGestureEnd(ui::PanGestureRecognizer& pan);
    ui::Rect reviseCommentFrame(ui::Rect frame) const;
    void setPanelShown(bool shown);
    void addGestureRecognizers();
    void showAlert(const std::string& title, const std::string& message, const std::string& cancel,
                   const std::vector<std::string>& others, int tag);

    std::string albumId_;
    std::shared_ptr<News> newsInfo_;
    std::vector<std::shared_ptr<AlbumInfo>> imageList_;
    std::shared_ptr<PXDisplayer> displayer_;
    std::shared_ptr<WNAlbumImagesToolView> toolView_;
    std::shared_ptr<WNAlbumCommentController> commentVC_;
    std::shared_ptr<WNPasteLabel> contentLabel_;
    std::shared_ptr<ui::ImageView> failedView_;
    std::shared_ptr<ui::View> backgroundView_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> titleNameLabel_;
    std::shared_ptr<ui::Label> pageLabel_;
    std::shared_ptr<ui::ImageView> maskView_;
    std::shared_ptr<WNNewsAPI> albumAPI_;
    std::shared_ptr<ui::View> snapshotView_;
    std::shared_ptr<ui::AlertView> saveAlertView_;
    bool isDisplaying_ = false;
    // The navigation controller whose delegate this browser is, if any.
    std::weak_ptr<ui::ViewController> delegatedNavigation_;
};
