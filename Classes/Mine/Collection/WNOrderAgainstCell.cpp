#include "Classes/Mine/Collection/WNOrderAgainstCell.h"

#include <limits>

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Helpers/WNShowableNumber.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "platform/json/JsonModel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kNoTeamName = "对阵比赛名";
constexpr const char* kTeamLogoImage = "team-logo";

// A team's score text in the match's score dictionary; "0" when missing,
// empty or no count ("-7").
std::string sideScoreText(const Match& match, int64_t teamId) {
    nlohmann::json scores = match.score();
    if (!scores.is_object()) return "0";
    auto found = scores.find(std::to_string(teamId));
    if (found == scores.end() || !showableCountOf(*found)) return "0";
    std::string text = jsonmodel::textOf(*found).value_or("");
    return text.empty() ? "0" : text;
}

std::shared_ptr<ui::Label> sideNameLabel(const ui::Rect& frame) {
    auto label = std::make_shared<ui::Label>();
    label->setFrame(frame);
    label->setFont(ui::Font::systemFont(12));
    label->setTextColor(ui::Color::rgb(162, 166, 178));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

}  // namespace

WNOrderAgainstCell::WNOrderAgainstCell(std::string reuseIdentifier)
    : WNOrderBaseCell(std::move(reuseIdentifier)),
      leftMargin(ui::wScale(18)),
      upMargin(ui::wScale(26)),
      pictureWidth(ui::wScale(45)),
      pictureHeight(ui::wScale(45)),
      nameHeight(ui::Font::systemFont(12).lineHeight()) {
    loadLeftPart();
}

void WNOrderAgainstCell::loadLeftPart() {
    leftPictureView = makePicture({leftMargin, upMargin, pictureWidth, pictureHeight});
    borderView->addSubview(leftPictureView);
    double nameY = upMargin + pictureHeight + ui::wScale(10);
    leftNameLabel = sideNameLabel({0, nameY, 2 * leftMargin + pictureWidth, nameHeight});
    borderView->addSubview(leftNameLabel);
    double rightX = left - pictureWidth - leftMargin;
    rightPictureView = makePicture({rightX, upMargin, pictureWidth, pictureHeight});
    borderView->addSubview(rightPictureView);
    rightNameLabel = sideNameLabel({rightX - leftMargin, nameY, 2 * leftMargin + pictureWidth, nameHeight});
    borderView->addSubview(rightNameLabel);

    // Both the VS mark and the score sit centred in the gap between the logos.
    double gap = left - 2 * pictureWidth - 2 * leftMargin;
    vsImageView = makePicture({});
    vsImageView->setImage(ui::Image::named("me_ic_vs"));
    ui::Size mark = vsImageView->image() ? vsImageView->image()->size() : ui::Size{};
    vsImageView->setFrame({pictureWidth + leftMargin + (gap - mark.width) / 2,
                           upMargin + (pictureHeight - mark.height) / 2, mark.width, mark.height});
    borderView->addSubview(vsImageView);
    ui::Font scoreFont = ui::Font::systemFont(16);
    constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    ui::Size widest = WNUtitiesMethod::sizeForString("1000 : 1000", scoreFont, {kUnbounded, kUnbounded});
    double scoreHeight = 2 * widest.height + 1;
    vsScoreLabel = sideNameLabel({pictureWidth + leftMargin + (gap - widest.width) / 2,
                                  upMargin + (pictureHeight - scoreHeight) / 2, widest.width, scoreHeight});
    vsScoreLabel->setFont(scoreFont);
    vsScoreLabel->setNumberOfLines(0);
    vsScoreLabel->setText("VS");
    borderView->addSubview(vsScoreLabel);
}

void WNOrderAgainstCell::showSide(const std::shared_ptr<ui::ImageView>& logo, const std::shared_ptr<ui::Label>& name,
                                  const std::string& teamName, const std::string& logoUrl) {
    name->setText(teamName);
    if (logoUrl.empty())
        logo->setImage(ui::Image::named(kTeamLogoImage));
    else
        UIImageViewWNWebCache::wn_setImageWithURL(logo, logoUrl, ui::Image::named(kTeamLogoImage));
}

void WNOrderAgainstCell::loadDataWithMacth(const std::shared_ptr<Match>& row) {
    WNOrderBaseCell::loadDataWithMacth(row);
    loadVsImageAndLabel();
    if (!row) {
        showSide(leftPictureView, leftNameLabel, kNoTeamName, "");
        showSide(rightPictureView, rightNameLabel, kNoTeamName, "");
        return;
    }
    auto teams = row->teams();
    std::string first = "0", last = "0";
    if (!teams.empty()) {
        showSide(leftPictureView, leftNameLabel, teams.front()->teamName(), teams.front()->teamlogo());
        first = sideScoreText(*row, teams.front()->teamId());
    } else {
        showSide(leftPictureView, leftNameLabel, "", "");
    }
    if (teams.size() >= 2) {
        showSide(rightPictureView, rightNameLabel, teams[1]->teamName(), teams[1]->teamlogo());
        last = sideScoreText(*row, teams.back()->teamId());
    } else {
        // A side without a team shows no name.
        showSide(rightPictureView, rightNameLabel, "", "");
    }
    vsScoreLabel->setText(first + " - " + last);
}

void WNOrderAgainstCell::loadVsImageAndLabel() {
    bool beforeStart = matchType == kNotStarted;
    vsImageView->setHidden(!beforeStart);
    vsScoreLabel->setHidden(beforeStart);
}
