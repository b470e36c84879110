#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/ViewDump.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace ui {
namespace {

using DumpTest = VirtualClockTest;

// A small screen: a title label, a tab button and a hidden panel.
std::shared_ptr<View> sampleScreen() {
    auto screen = make<View>(Screen::main().bounds());
    screen->setBackgroundColor(Color::hex("#222e36"));
    auto title = make<Label>();
    title->setText("直播");
    title->setFont(Font::systemFont(13));
    title->setTextColor(Color::hex("#f7f7f7"));
    screen->addSubview(title);
    title->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(screen).offset(20);
        make.centerX().equalTo(screen);
    });
    auto button = make<Button>(Rect{0, 100, wScale(90), hScale(65)});
    button->setTitle("新闻");
    button->setTitleColor(Color::hex("#00cfd1"), ControlState::Selected);
    button->setImage(Image::named("tab_ic_news"));
    button->setSelected(true);
    button->setTag(1);
    screen->addSubview(button);
    auto panel = make<View>(Rect{0, 0, 10, 10});
    panel->setHidden(true);
    panel->addSubview(make<Label>());
    screen->addSubview(panel);
    return screen;
}

TEST_F(DumpTest, SampleScreenReadsAsText) {
    Image::setResourceDirectory("/nonexistent");
    auto screen = sampleScreen();
    std::string text = ViewDump::dump(*screen);
    Image::setResourceDirectory({});
    EXPECT_EQ(text,
              "View (0,0,1024,768) bg=#222e36\n"
              "  Label (499,20,26,16) text=\"直播\" font=System/13 color=#f7f7f7\n"
              "  Button (0,100,90,65) tag=1 selected title=\"新闻\" image=tab_ic_news\n"
              "  View (0,0,10,10) hidden\n");
}

TEST_F(DumpTest, RotatedScreenLaysOutAgain) {
    Screen::main().setSize({768, 1024});
    auto screen = sampleScreen();
    std::string text = ViewDump::dump(*screen);
    EXPECT_NE(text.find("Label (371,20,26,16)"), std::string::npos) << text;
    EXPECT_NE(text.find("Button (0,100,67.5,86.6667)"), std::string::npos) << text;
    ViewDump::Options all;
    all.includeHidden = true;
    EXPECT_NE(ViewDump::dump(*screen, all).find("    Label (0,0,0,0) text=\"\""), std::string::npos);
}

struct Matches : TableViewDataSource {
    int numberOfRowsInSection(TableView&, int) override { return 20; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("match");
        if (!cell) cell = make<TableViewCell>(TableViewCellStyle::Default, "match");
        cell->textLabel().setText("比赛 " + std::to_string(path.row + 1));
        return cell;
    }
};

TEST_F(DumpTest, SampleScreenWithATable) {
    auto screen = sampleScreen();
    Matches matches;
    auto table = make<TableView>(Rect{0, 200, 400, 130});
    table->setDataSource(&matches);
    screen->addSubview(table);
    table->reloadData();
    std::string text = ViewDump::dump(*screen);
    EXPECT_NE(text.find("text=\"比赛 1\""), std::string::npos) << text;
    EXPECT_NE(text.find("text=\"比赛 3\""), std::string::npos) << text;
    EXPECT_EQ(text.find("比赛 5"), std::string::npos) << text;  // not on screen
}

struct StyledOnDraw : Button {
    void drawRect(const Rect&) override { setTitleColor(Color::hex("#f7f7f7")); }
};

TEST_F(DumpTest, DrawingRunsBeforeTheDump) {
    auto screen = make<View>(Rect{0, 0, 100, 100});
    auto button = make<StyledOnDraw>();
    button->setTitle("返回");
    screen->addSubview(button);
    EXPECT_NE(button->currentTitleColor(), Color::hex("#f7f7f7"));
    ViewDump::dump(*screen);
    EXPECT_EQ(button->currentTitleColor(), Color::hex("#f7f7f7"));
    EXPECT_FALSE(button->needsDisplay());
}

}  // namespace
}  // namespace ui
