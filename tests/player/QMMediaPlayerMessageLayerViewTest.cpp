// The message layer's texts, styles, layout and buttons, and the replay mask.
#include <gtest/gtest.h>

#include <string>

#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerErrorViewDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMaskView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMessageLayerView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace {

using Layer = QMMediaPlayerMessageLayerView;

TEST(MessageLayerTest, EveryIdentifierHasItsMessageCodeLineAndStyle) {
    struct Row {
        long id;
        const char* message;
        const char* code;
        long style;
    } rows[] = {
        {1, "您所在的区域没有播放版权额~", "错误码：010001", 0},
        {2, "您所在的区域没有播放版权额~", "错误码：010002", 0},
        {3, "该内容需要登录才能播放哦~", "错误码：010003", 0},
        {4, "该视频已经下线或者不存在啦~", "错误码：010004", 0},
        {5, "版权限制，伦家不能给你看唉", "错误码：010005", 0},
        {7, "本节目暂时下线，请更换其他节目。", "错误码：010007", 0},
        {8, "验证失败，不能看哦~", "错误码：010008", 0},
        {9, "验证失败，不能看哦!", "错误码：010009", 0},
        {10, "播放地址为空，看看其他节目呗~", "错误码：040001", 0},
        {11, "解码失败，告诉工程师整改！", "错误码：030001", 1},
        {12, "暂未获取到可用视频资源", "错误码：030002", 1},
        {13, "无法完成操作", "错误码：030003", 1},
        {14, "服务器压力山大，请您稍后重试", "错误码：030004", 0},
        {20, "网络真心不给力啊", "错误码：020002", 2},
        {21, "断网了，亲，检查一下吧", "错误码：020001", 2},
        {22, "网络连接失败，请检查网络设置", "错误码：020003", 2},
        {23, "视频加载失败，请稍后重试", "错误码：040002", 0},
        {30, "请求失败，重试一次？", "错误码：040003", 1},
        {31, "未获取到数据，重试一次？", "错误码：040004", 1},
        {33, "未获取到播放地址，重试一次？", "错误码：040005", 1},
        {1001, "服务器接口不给力哇~重试一次？", "错误码：011001", 1},
        {1002, "访！问！超！时！~重试一次？", "错误码：011002", 1},
        {1003, "数！据！错！误！~重试一次？", "错误码：011003", 1},
        {1004, "服务器接口不给力哇~重试一次？", "错误码：011004", 1},
        {2001, "服务器接口不给力哇~重试一次？", "错误码：012001", 1},
        {2002, "访！问！超！时！~重试一次？", "错误码：012002", 1},
        {2003, "数！据！错！误！~重试一次？", "错误码：012003", 1},
        {2004, "服务器接口不给力哇~重试一次？", "错误码：012004", 1},
        {-8888, "系统抽风ing~", "错误码：019999", 1},
        // Identifiers outside the table, 6 and 15 among them, fall back.
        {15, "视频加载失败，请稍后重试。", "错误码：050001", 1},
        {6, "视频加载失败，请稍后重试。", "错误码：050001", 1},
        {0, "视频加载失败，请稍后重试。", "错误码：050001", 1},
        {-8005, "视频加载失败，请稍后重试。", "错误码：050001", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Layer::errorInfoByErrorCode(row.id), row.message);
        EXPECT_EQ(Layer::errorCodeMessageByErrorCode(row.id), row.code);
        EXPECT_EQ(Layer::styleByErrorCode(row.id), row.style);
    }
}

struct Taps : QMMediaPlayerErrorViewDelegate {
    std::string heard;
    void mediaPlayerErrorViewShouldRetryToPlay() override { heard += "retry "; }
    void mediaPlayerErrorViewShouldContinueToPlay() override { heard += "continue "; }
    void mediaPlayerErrorViewClickOnFeedBack() override { heard += "feedback "; }
};

// Centre of a subview relative to the layer's centre.
ui::Point offsetFromCentre(const Layer& layer, const ui::View& view) {
    const ui::Rect f = view.frame();
    return {f.origin.x + f.size.width / 2 - layer.bounds().size.width / 2,
            f.origin.y + f.size.height / 2 - layer.bounds().size.height / 2};
}

TEST(MessageLayerTest, EachStyleShowsAndPlacesItsOwnControls) {
    auto layer = std::make_shared<Layer>();
    layer->setFrame({0, 0, 640, 360});

    layer->showWithQMMediaPlayerErrorIdentifier(22);
    EXPECT_EQ(layer->errorLabel()->text(), "网络连接失败，请检查网络设置");
    EXPECT_EQ(layer->errorCodeLabel()->text(), "错误码：020003");
    EXPECT_FALSE(layer->errorCodeLabel()->isHidden());
    EXPECT_FALSE(layer->retryButton()->isHidden());
    EXPECT_TRUE(layer->feedBackButton()->isHidden());
    EXPECT_TRUE(layer->ignoreButton()->isHidden());
    EXPECT_EQ(layer->retryButton()->frame().size, (ui::Size{75, 24}));
    EXPECT_EQ(offsetFromCentre(*layer, *layer->retryButton()), (ui::Point{0, 16}));
    EXPECT_EQ(offsetFromCentre(*layer, *layer->errorLabel()).y, -40);
    EXPECT_EQ(layer->errorLabel()->frame().size, (ui::Size{640, 15}));

    layer->showWithQMMediaPlayerErrorIdentifier(11);
    EXPECT_FALSE(layer->feedBackButton()->isHidden());
    EXPECT_EQ(offsetFromCentre(*layer, *layer->feedBackButton()), (ui::Point{-50, 16}));
    EXPECT_EQ(offsetFromCentre(*layer, *layer->retryButton()), (ui::Point{50, 16}));
    EXPECT_EQ(layer->retryButton()->frame().size.width, 65);

    layer->showWithQMMediaPlayerErrorIdentifier(4);
    EXPECT_TRUE(layer->retryButton()->isHidden());
    EXPECT_TRUE(layer->feedBackButton()->isHidden());
    EXPECT_EQ(offsetFromCentre(*layer, *layer->errorCodeLabel()).y, 0);

    layer->showWithIgnoreStyle();
    EXPECT_EQ(layer->currentStyle(), Layer::kStyleIgnore);
    EXPECT_EQ(layer->errorLabel()->text(), "非WiFi网络，土豪请随意~");
    EXPECT_TRUE(layer->errorCodeLabel()->isHidden());
    EXPECT_FALSE(layer->ignoreButton()->isHidden());
    EXPECT_TRUE(layer->retryButton()->isHidden());
    EXPECT_EQ(offsetFromCentre(*layer, *layer->errorLabel()).y, -20);
}

TEST(MessageLayerTest, ButtonsReachALiveDelegateOnlyAndTheLayerDoesNotKeepIt) {
    auto layer = std::make_shared<Layer>();
    layer->retryButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);  // nobody listens
    auto page = std::make_shared<Taps>();
    layer->setDelegate(page);
    layer->retryButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    layer->ignoreButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    layer->feedBackButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(page->heard, "retry continue feedback ");
    EXPECT_EQ(layer->retryButton()->currentTitle(), "重  试");
    std::weak_ptr<Taps> watch = page;
    page.reset();
    EXPECT_TRUE(watch.expired());
    layer->retryButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
}

TEST(ReplayMaskTest, ReplayIsCentredAndBackShowsInFullScreenOnly) {
    auto mask = std::make_shared<QMMediaPlayerMaskView>();
    mask->setFrame({0, 0, 1024, 768});
    int replays = 0, backs = 0;
    mask->replayButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);  // no block yet
    mask->replayBlock = [&] { ++replays; };
    mask->backBlock = [&] { ++backs; };
    mask->layoutIfNeeded();
    EXPECT_TRUE(mask->backButton()->isHidden());
    EXPECT_EQ(mask->replayButton()->center(), (ui::Point{512, 384}));

    mask->setFullScreen(true);
    mask->layoutIfNeeded();
    EXPECT_FALSE(mask->backButton()->isHidden());
    EXPECT_EQ(mask->backButton()->frame().origin, (ui::Point{40, 40}));
    mask->replayButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    mask->backButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(replays, 1);
    EXPECT_EQ(backs, 1);
}

}  // namespace
