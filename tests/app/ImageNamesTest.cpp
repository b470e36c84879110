#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "tests/app/PictureInk.h"
#include "tests/support/TestSupport.h"

namespace {

// The image names a source text uses: the string literals shaped like a
// picture name ("tab_ic_live", "2048x1536", "37x-Error.png", "001") on a line
// that deals with pictures, or whose own words say picture ("_ic_", "_bt_",
// "image", "logo", ...).
std::set<std::string> imageNamesIn(const std::string& text) {
    static const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    static const std::regex shape(
        R"(^(?:[A-Za-z][A-Za-z0-9]*(?:[_-][A-Za-z0-9]*)+(?:\.png)?|\d+x\d+|\d+_\d+|\d{3}|Loading%03d|loding_D%d)$)");
    static const std::regex pictureLine(R"((?:image|Image|icon|Icon|logo|Logo|picture|Picture|Placeholder|Arrow|arrow|)"
                                        R"(named\(|Button\(|button\(|frames))");
    static const std::regex pictureWords(R"((?:_ic_|_ic$|^ic_|_bt_|_btn_|image|_logo|logo_|_icon|icon_|_bg|bg_))");
    // Literals of that shape on such lines that name something else.
    static const std::set<std::string> notPictures{
        "PingFangSC-Light", "PingFangSC-Regular", "Setting_Image_Cell_Height_Key", "Setting_Text_Cell_Height_Key",
        "en_US", "yyyy-MM-dd", "yyyy-MM", "MM-dd", "Loading%03d", "loding_D%d",
        // Attributes of the news body's picture and video elements.
        "data-image", "data-width", "data-height",
        // Prefixes the code completes (see builtNames).
        "live_btn_support_"};
    std::set<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 2, "//") == 0) continue;
        bool aboutPictures = std::regex_search(line, pictureLine);
        for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it) {
            std::string name = (*it)[1];
            if (!std::regex_match(name, shape) || notPictures.count(name)) continue;
            if (aboutPictures || std::regex_search(name, pictureWords)) names.insert(name);
        }
    }
    return names;
}

// Names the code builds from parts, so no literal holds them whole.
std::set<std::string> builtNames() {
    std::set<std::string> names;
    auto add = [&](const std::string& name) { names.insert(name); };
    for (const char* tab : {"tab_ic_live", "tab_ic_news", "ic_album", "tab_ic_data", "tab_ic_seminar", "tab_ic_me"})
        add(std::string(tab) + "_press");         // WNTabBarController: the selected tab
    for (const char* side : {"left", "right"}) {  // WNLiveLikeButton
        add(std::string("live_btn_support_") + side);
        add(std::string("live_btn_support_") + side + "_press");
    }
    for (const char* state : {"live_ic_live", "live_ic_end"}) add(std::string(state) + "_press");  // WNMatchButton
    for (const char* sound : {"player_bt_mute", "player_bt_sound", "player_bt_sound2", "player_bt_sound3"})
        add(std::string(sound) + "_press");  // the volume button's picture while its slider shows
    for (const char* play : {"player_bt_play", "player_bt_play_press", "player_bt_pause", "player_bt_pause_press"}) {
        add(play);
        add(std::string(play) + "_ipad");  // the large panel's pictures
    }
    char name[32];
    for (int i = 1; i <= 16; ++i) {
        std::snprintf(name, sizeof name, "%03d", i);  // the refresh controls
        add(name);
        std::snprintf(name, sizeof name, "Loading%03d", i);  // the loading view
        add(name);
    }
    for (int i = 1; i <= 36; ++i) {
        std::snprintf(name, sizeof name, "loding_D%d", i);  // the loading HUD
        add(name);
    }
    return names;
}

std::map<std::string, std::string> imageNamesOfTheSources() {
    std::map<std::string, std::string> found;  // name -> first file using it
    const std::filesystem::path root = WN_SOURCE_ROOT;
    for (const char* folder : {"Classes", "QMMediaPlayerKit", "NetworkService", "apps/wnapp"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            auto extension = entry.path().extension();
            if (extension != ".cpp" && extension != ".h") continue;
            for (const auto& name : imageNamesIn(testsupport::readFile(entry.path())))
                found.emplace(name, std::filesystem::relative(entry.path(), root).string());
        }
    }
    for (const auto& name : builtNames()) found.emplace(name, "(built from parts)");
    return found;
}

TEST(ImageNames, FindsThePictureNamesOfASourceText) {
    const std::string source = R"(
    back->setImage(ui::Image::named("bt_back"), ui::ControlState::Normal);
    constexpr const char* kPlaceholder = "2048x1536";
    {"直播", "tab_ic_live", [] { return 1; }},
    label->setFont(ui::Font::named("PingFangSC-Light", 17));
    // ui::Image::named("commented_out")
    request.setValue("current_user", "user_id");
)";
    EXPECT_EQ(imageNamesIn(source), (std::set<std::string>{"2048x1536", "bt_back", "tab_ic_live"}));
}

// Every picture the code asks for by name has a file in the default
// resources folder (the icons drawn at build time and the kept pictures);
// a missing one would be drawn as a crossed box.
TEST(ImageNames, EveryNameTheCodeUsesHasAPicture) {
    ui::Image::setResourceDirectory({});
    ui::Image::clearCache();
    auto names = imageNamesOfTheSources();
    ASSERT_GT(names.size(), 100u) << "the source walk found too few names to be working";
    std::string missing;
    for (const auto& [name, file] : names)
        if (!ui::Image::named(name)->hasFile()) missing += "  " + name + " (" + file + ")\n";
    EXPECT_TRUE(missing.empty()) << "names without a picture in " << ui::Image::resourceDirectory() << ":\n" << missing;
}

// A picture that does not decode is as bad as none.
TEST(ImageNames, EveryDrawnIconDecodes) {
    ui::Image::setResourceDirectory({});
    ui::Image::clearCache();
    for (const char* name : {"tab_ic_live", "me_image_logo", "37x-Error.png", "loding_D36", "2048x1536"}) {
        auto image = ui::Image::named(name);
        ASSERT_TRUE(image->hasFile()) << name;
        EXPECT_TRUE(image->bitmap()) << name;
    }
}

// Markers are drawn at the size of their pictures (the tab markers, Mine's
// menu pointer) or squeezed into small places (the match page's pointer to
// its right pane), so a glyph drawn small inside its box shows as a speck:
// the ink must take a good part of it.
TEST(ImageNames, MarkersFillTheirPictures) {
    ui::Image::setResourceDirectory({});
    ui::Image::clearCache();
    for (const char* name : {"data_arr_image", "live_image_triangle", "mine_image_triangle", "live_chat_bg_arr",
                             "live_chat_unlo_bg_arr"}) {
        auto image = ui::Image::named(name);
        ASSERT_TRUE(image->hasFile() && image->bitmap()) << name;
        const ui::Bitmap& pixels = *image->bitmap();
        auto ink = apptest::inkIn(pixels, [](ui::Rgba pixel) { return pixel.alpha >= 128; });
        EXPECT_GT(ink.count, pixels.width() * pixels.height() * 2 / 5) << name;
        EXPECT_GE(ink.width(), pixels.width() * 9 / 10) << name << ": the ink spans the width";
        EXPECT_GE(ink.height(), pixels.height() * 9 / 10) << name << ": and the height";
    }
}

}  // namespace
