#pragma once
#include <memory>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// A settings row: a title, a text of any number of lines below it and a
// hairline at the bottom. The base row is the notifications text.
class WNSettingViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kNoticeTitle = "通知";
    static constexpr const char* kNoticeText =
        "开启或关闭新消息通知，请在iPad系统的“设置”－“通知”中找到应用程序“澜途体育”更改，关闭通知将无法收到预约比赛提醒"
        "和要闻推送。";

    explicit WNSettingViewCell(std::string reuseIdentifier);

    static ui::Size getTittleLabelSize(const std::string& text);
    static ui::Size getCloseLabelSize();
    static double getContentLabelWidth();
    static ui::Size getContentLabelSize(const std::string& text);
    static double getSettingCellHeight();

    double myHeight = 0;
    double leftMargin;
    double upMargin;
    double verticalMiddle;
    ui::Font tittleFont = ui::Font::systemFont(15);
    ui::Font contentFont = ui::Font::systemFont(13);
    std::shared_ptr<ui::Label> tittleLabel;
    std::shared_ptr<ui::Label> contentLabel;
    std::shared_ptr<ui::Label> lineLabel;

protected:
    // Moves the hairline under the view and takes the row's height from it.
    void placeLineBelow(const ui::View& view);
};

// Whether the system lets the application notify, read when the row is made.
class WNSettingNoticeCell : public WNSettingViewCell {
public:
    explicit WNSettingNoticeCell(std::string reuseIdentifier);
    std::shared_ptr<ui::Label> closeLabel;
};

// The invitation to the users' feedback group and its number.
class WNSettingFeedbackCell : public WNSettingViewCell {
public:
    static constexpr const char* kHeightKey = "Setting_Text_Cell_Height_Key";
    static constexpr const char* kGroupNumber = "478135610";
    static constexpr const char* kText =
        "各位亲，快来成为澜途体育APP粉丝，加入“澜途体育用户反馈QQ群”吧！群内有工作人员解答任何产品使用问题，还有不定期"
        "有奖和线下聚会，粉丝们还可以进行新版本优先体验，更有机会勾搭萌萌哒工作人员，成为研发团队的铁杆儿小伙伴儿！";

    explicit WNSettingFeedbackCell(std::string reuseIdentifier);
    // The height the row stored when it was last laid out, else the base's.
    static double getSettingCellHeight();
    std::shared_ptr<ui::Label> contactLabel;
};

class WNSettingAboutCellDelegate {
public:
    virtual ~WNSettingAboutCellDelegate() = default;
    virtual void imageClickGoToPrivacy() = 0;
};

// The logo and the version; five taps on the logo open the diagnostics page.
class WNSettingAboutCell : public WNSettingViewCell {
public:
    static constexpr const char* kHeightKey = "Setting_Image_Cell_Height_Key";
    static constexpr int kTapsToOpenDiagnostics = 5;

    explicit WNSettingAboutCell(std::string reuseIdentifier);
    static double getSettingCellHeight();
    void appNameLabelFiveTap();

    WNSettingAboutCellDelegate* imageDelegate = nullptr;  // non-owning: the page that shows the row
    std::shared_ptr<ui::ImageView> pictureView;
    std::shared_ptr<ui::Label> versionLabel;
};
