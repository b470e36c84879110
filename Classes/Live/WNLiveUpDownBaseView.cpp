#include "Classes/Live/WNLiveUpDownBaseView.h"

#include <nlohmann/json.hpp>

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/Views/UIImageWNUtility.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNLiveShadowLabel.h"
#include "NetworkService/Helpers/WNText.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace {

constexpr const char* kPicturePlaceholder = "1150x338";
constexpr const char* kPictureSizeKey = "960*540";

std::shared_ptr<ui::ImageView> makeLogo() {
    auto logo = ui::make<ui::ImageView>();
    logo->setHidden(true);
    WNLiveShadowLabel::applyShadow(logo->layer());
    return logo;
}

std::shared_ptr<WNLiveShadowLabel> makeName() {
    auto name = ui::make<WNLiveShadowLabel>();
    name->setFont(ui::Font::systemFont(15));
    name->setTextColor(WNUtitiesMethod::colorWithHexColorString("#f7f7f7"));
    name->setTextAlignment(ui::TextAlignment::Center);
    return name;
}

// The picture's address for the background, when the match has one.
std::optional<std::string> pictureUrl(const Match& match) {
    nlohmann::json urls = match.imageUrls();
    if (!urls.is_object()) return std::nullopt;
    auto found = urls.find(kPictureSizeKey);
    if (found == urls.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

WNLiveUpDownBaseView::WNLiveUpDownBaseView() { initBaseViews(); }

WNLiveUpDownBaseView::~WNLiveUpDownBaseView() = default;

void WNLiveUpDownBaseView::initBaseViews() {
    hiddenImageView_ = ui::make<ui::ImageView>();
    hiddenImageView_->setHidden(true);
    backgroundView_ = ui::make<ui::ImageView>();
    backgroundView_->setClipsToBounds(true);
    backgroundFrontView_ = ui::make<ui::View>();
    backgroundFrontView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#000000"));
    backgroundFrontView_->setAlpha(0.7);
    backgroundFrontView_->setHidden(true);
    leftLogo_ = makeLogo();
    rightLogo_ = makeLogo();
    leftTeamName_ = makeName();
    rightTeamName_ = makeName();
    for (const auto& view :
         std::initializer_list<std::shared_ptr<ui::View>>{hiddenImageView_, backgroundView_, backgroundFrontView_,
                                                          leftLogo_, leftTeamName_, rightLogo_, rightTeamName_})
        addSubview(view);
}

void WNLiveUpDownBaseView::resetMatch() {
    setBackgroundImage();
    setTeams();
}

void WNLiveUpDownBaseView::setBackgroundImage() {
    if (!match_) return;
    std::string sport = match_->gameFName();
    if (equalsIgnoringCase(sport, "足球") || equalsIgnoringCase(sport, "篮球")) {
        backgroundView_->setImage(
            ui::Image::named(equalsIgnoringCase(sport, "足球") ? "football_bg_image" : "basketball_bg_image"));
        backgroundFrontView_->setHidden(true);
        return;
    }
    refreshBackgroundView(pictureUrl(*match_));
    backgroundFrontView_->setHidden(false);
}

void WNLiveUpDownBaseView::refreshBackgroundView(const std::optional<std::string>& url) {
    if (!url) return;
    backgroundView_->setImage(ui::Image::named(kPicturePlaceholder));
    std::weak_ptr<ui::ImageView> weakBackground = backgroundView_;
    UIImageViewWNWebCache::wn_setImageWithURL(
        hiddenImageView_, *url, nullptr,
        [weakBackground](const std::shared_ptr<ui::Image>& image, const std::string&, ImageLoader::CacheType,
                         const std::string&) {
            if (!image) return;
            double width = image->size().width;
            auto band = UIImageWNUtility::croppedImage(image, {0, 0, width, width * kBandHeight / kBandWidth});
            if (!band) return;
            // The view may be gone by the time the main queue gets here.
            foundation::dispatchMain([weakBackground, band] {
                if (auto background = weakBackground.lock()) background->setImage(band);
            });
        });
}

void WNLiveUpDownBaseView::setTeams() {
    auto teams = match_ && match_->isVs() ? match_->matchTeams() : std::vector<std::shared_ptr<Team>>{};
    if (teams.empty()) {
        leftTeam_.reset();
        rightTeam_.reset();
        showTeams(false);
        return;
    }
    leftTeam_ = teams.front();
    rightTeam_ = teams.back();
    showTeams(true);
    refreshTeams();
}

void WNLiveUpDownBaseView::showTeams(bool shown) {
    for (const auto& view :
         std::initializer_list<std::shared_ptr<ui::View>>{leftLogo_, rightLogo_, leftTeamName_, rightTeamName_})
        view->setHidden(!shown);
}

void WNLiveUpDownBaseView::refreshTeams() {
    for (auto [team, logo, name] :
         {std::tuple{leftTeam_, leftLogo_, leftTeamName_}, std::tuple{rightTeam_, rightLogo_, rightTeamName_}}) {
        if (!team) continue;
        name->setText(team->teamName());
        UIImageViewWNWebCache::wn_setImageWithURL(logo, team->teamlogo(), ui::Image::named("team-logo"));
    }
}

void WNLiveUpDownBaseView::updateConstraints() {
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{backgroundView_, backgroundFrontView_})
        view->remakeConstraints([](ui::ConstraintMaker& make) { make.edges().equalTo(0); });
    ui::View::updateConstraints();
}
