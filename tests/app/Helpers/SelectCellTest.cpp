#include <gtest/gtest.h>

#include "Classes/Helpers/Cells/WNBaseSelectCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

struct Look {
    ui::Color name;
    ui::Color border;
    bool operator==(const Look&) const = default;
};

Look lookOf(const WNBaseSelectCell& cell) {
    return {cell.nameLabel()->textColor(), cell.pictureView()->layer().borderColor()};
}

class PictureCell : public WNBaseSelectCell {
public:
    using WNBaseSelectCell::WNBaseSelectCell;
    std::vector<std::string> loaded;
    void loadPicture(const std::any& object) override { loaded.push_back(std::any_cast<std::string>(object)); }
};

TEST(SelectCell, SelectedLookComesAndGoesOnlyByTheListsCalls) {
    WNBaseSelectCell cell(ui::TableViewCellStyle::Default, "news");
    const Look initial = lookOf(cell);
    EXPECT_EQ(initial, (Look{ui::Color::rgb(54, 54, 54), ui::Color::clearColor()}));
    EXPECT_EQ(cell.nameLabel()->font(), ui::Font::systemFont(14));
    EXPECT_EQ(cell.nameLabel()->superview(), cell.contentView().get());
    EXPECT_EQ(cell.pictureView()->superview(), cell.contentView().get());
    EXPECT_DOUBLE_EQ(cell.pictureView()->layer().borderWidth(), 2);  // 2 design points on a 1024 wide screen
    EXPECT_TRUE(cell.pictureView()->clipsToBounds());
    EXPECT_EQ(cell.pictureView()->contentMode(), ui::ContentMode::ScaleAspectFill);
    EXPECT_EQ(cell.backgroundColor(), ui::Color::whiteColor());

    cell.setSelected(true);  // the table's own selection
    EXPECT_EQ(lookOf(cell), initial);

    cell.selectRowAtIndexPath();
    EXPECT_EQ(lookOf(cell), (Look{ui::Color::rgb(0, 207, 209), ui::Color::rgb(0, 207, 209)}));
    cell.deselectRowAtIndexPath();
    EXPECT_EQ(lookOf(cell), initial);
}

TEST(SelectCell, PictureLoadingIsTheSubclasssJob) {
    WNBaseSelectCell base(ui::TableViewCellStyle::Default, "news");
    base.asynchronousLoadPicture(std::string("http://127.0.0.1/a.jpg"));
    EXPECT_FALSE(base.pictureView()->image());

    PictureCell cell(ui::TableViewCellStyle::Default, "topic");
    cell.asynchronousLoadPicture(std::string("http://127.0.0.1/b.jpg"));
    EXPECT_EQ(cell.loaded, std::vector<std::string>{"http://127.0.0.1/b.jpg"});
}

}  // namespace
