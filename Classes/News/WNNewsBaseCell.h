#pragma once
#include <memory>
#include <string>

#include "Classes/Helpers/Cells/WNBaseSelectCell.h"

class News;

// A row of the news list: the select cell's title and picture, a time label
// and the bottom and right separators. Subclasses place them.
class WNNewsBaseCell : public WNBaseSelectCell {
public:
    WNNewsBaseCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    // Title and time ("MM月dd日 HH:mm"); a null row leaves the cell as it is.
    virtual void loadDataWithNews(const std::shared_ptr<News>& news);
    void selectRowAtIndexPath() override;
    void deselectRowAtIndexPath() override;

    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::View>& lineLabel() const { return lineLabel_; }
    const std::shared_ptr<ui::View>& rightLine() const { return rightLine_; }

    // Row heights for the screen width W; text rows and picture rows.
    static double textCellHeight();
    static double pictureCellHeight();

private:
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::View> lineLabel_;
    std::shared_ptr<ui::View> rightLine_;
};

// A row without a picture: title and time.
class WNNewsNormalTextCell : public WNNewsBaseCell {
public:
    static constexpr const char* kReuseIdentifier = "WNNewsNormalTextCellID";
    WNNewsNormalTextCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
};

// A row with a picture (or its placeholder), up to three lines of title,
// the time, and a video mark over the picture of a video article.
class WNNewsSmallImageCell : public WNNewsBaseCell {
public:
    static constexpr const char* kReuseIdentifier = "WNNewsSmallImageCellID";
    WNNewsSmallImageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    void loadDataWithNews(const std::shared_ptr<News>& news) override;
    const std::shared_ptr<ui::ImageView>& durationView() const { return durationView_; }

private:
    std::shared_ptr<ui::ImageView> durationView_;
    std::shared_ptr<ui::ImageView> iconView_;
};
