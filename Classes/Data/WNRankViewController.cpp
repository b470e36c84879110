#include "Classes/Data/WNRankViewController.h"

#include <algorithm>
#include <cctype>

#include "Classes/Helpers/PXMagicView/ViewControllerMagic.h"
#include "NetworkService/Model/Rank.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/URLCache.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WKWebView.h"

namespace {

constexpr double kSideInset = 18;
constexpr double kCornerRadius = 5;

ui::Color pageColour() { return ui::Color::rgb(239, 239, 244); }

}  // namespace

WNRankViewController::~WNRankViewController() {
    if (panRecognizer_) {
        panRecognizer_->removeTarget(this);
        panRecognizer_->setDelegate(nullptr);
    }
    if (webView_) webView_->stopLoading();
}

std::string WNRankViewController::pageAddress(const std::string& h5Url) {
    std::string address = h5Url;
    std::erase(address, ' ');
    std::string scheme = address.substr(0, std::min(address.find(':'), address.size()));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (address.find("://") == std::string::npos || (scheme != "http" && scheme != "https")) return {};
    return address;
}

void WNRankViewController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    // Rank pages change all the time: keep them in memory only, never on disk.
    net::URLCache::setSharedURLCache(std::make_shared<net::URLCache>(kMemoryCacheBytes, 0));
    view()->setBackgroundColor(pageColour());
    view()->addSubview(webView());
}

void WNRankViewController::viewWillLayoutSubviews() {
    if (!webView_) return;
    ui::Rect page = view()->bounds();
    webView_->setFrame({kSideInset, 0, std::max(0.0, page.width() - 2 * kSideInset), page.height()});
}

void WNRankViewController::viewDidAppear(bool animated) {
    WNBaseViewController::viewDidAppear(animated);
    WNAnalyticsService::appStaticRankClick();
}

const std::shared_ptr<ui::WKWebView>& WNRankViewController::webView() {
    if (!webView_) {
        webView_ = ui::make<ui::WKWebView>();
        const auto& scroll = webView_->scrollView();
        scroll->setScrollEnabled(false);
        scroll->setAlwaysBounceHorizontal(false);
        scroll->setScrollsToTop(false);
        scroll->addGestureRecognizer(panRecognizer());
        webView_->layer().setCornerRadius(kCornerRadius);
        webView_->setClipsToBounds(true);
    }
    return webView_;
}

void WNRankViewController::setRank(std::shared_ptr<Rank> rank) {
    if (rank == rank_) return;
    rank_ = std::move(rank);
    if (webView_) {
        webView_->stopLoading();
        webView_->removeFromSuperview();
        webView_.reset();
    }
    view()->addSubview(webView());
    viewWillLayoutSubviews();
    loadRank();
}

void WNRankViewController::loadRank() {
    if (!rank_) return;
    std::string address = pageAddress(rank_->h5Url());
    if (address.empty()) return;
    net::HttpRequest request;
    request.url = address;
    request.cachePolicy = net::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData;
    request.timeoutInterval = kTimeoutInterval;
    net::URLCache::sharedURLCache()->removeCachedResponseForRequest(request);
    webView()->loadRequest(request);
}

const std::shared_ptr<ui::PanGestureRecognizer>& WNRankViewController::panRecognizer() {
    if (!panRecognizer_) {
        panRecognizer_ = std::make_shared<ui::PanGestureRecognizer>();
        panRecognizer_->addTarget(this, [this](ui::GestureRecognizer& recognizer) {
            handlePanGesture(static_cast<ui::PanGestureRecognizer&>(recognizer));
        });
        panRecognizer_->setDelegate(this);
        panRecognizer_->setCancelsTouchesInView(true);
    }
    return panRecognizer_;
}

void WNRankViewController::handlePanGesture(ui::PanGestureRecognizer& recognizer) {
    ViewControllerMagic::forwardPanToHost(*this, recognizer);
}
