#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace ui {
class Button;
class Image;
class View;
class ViewController;
}  // namespace ui
struct Menu;
class Match;

// Class-level helpers every feature uses: colours from hexadecimal texts,
// solid images, dates with the application's fixed patterns, durations, the
// keychain device id, image size variants and text measuring.
class WNUtitiesMethod {
public:
    // Six hexadecimal digits, optionally after "#" or "0x"; opaque black otherwise.
    static ui::Color colorWithHexColorString(const std::string& text, double alpha = 1.0);
    static std::shared_ptr<ui::Image> imageFromColor(const ui::Color& color, int width, int height);

    // A box-blurred copy: the box is (level x 100, made odd, less one) pixels
    // square, 49 for the level 0.5 the pages use; a level outside 0..1 counts
    // as 0.5. Edge pixels extend past the borders. Null without pixels.
    static std::shared_ptr<ui::Image> blurryImage(const std::shared_ptr<ui::Image>& image, double level);
    // The image drawn into exactly size (aspect not kept, one pixel a point)
    // as a JPEG of quality 0.8; empty without pixels.
    static std::string dataWithImage(const std::shared_ptr<ui::Image>& image, ui::Size size);
    // The image redrawn targetWidth pixels wide, its height in proportion.
    static std::shared_ptr<ui::Image> imageCompressForWidth(const std::shared_ptr<ui::Image>& image,
                                                            double targetWidth);
    // The view's tree drawn into a picture of its bounds' size at the
    // screen's scale, opaque when the view is.
    static std::shared_ptr<ui::Image> imageFromView(ui::View& view);
    // The key window drawn into a picture of its frame's size (one pixel a
    // point); null without a key window.
    static std::shared_ptr<ui::Image> getScreenShot();

    // Device time zone.
    static std::optional<foundation::Date> dateFromString(const std::string& text, const std::string& pattern);
    static std::string dateStringFromDate(foundation::Date date, const std::string& pattern);
    static std::string formatterDateString(const std::string& text, const std::string& fromPattern,
                                           const std::string& toPattern);
    // "yyyy-MM-dd 星期X" of now plus the days.
    static std::string dateStringDescriptionByTimeOffset(long days);
    // A "yyyyMMddHHmmss" text plus the seconds.
    static std::optional<foundation::Date> getNotificationMatchDate(const std::string& text, double seconds);
    // "HH:MM:SS" from one hour on, else "MM:SS"; "--:--" when unknown or
    // below zero.
    static std::string totalTimeText(double seconds);
    // Minutes'seconds" (minutes unbounded); "--:--" for NaN, infinite,
    // negative or absurdly long durations.
    static std::string formattermmssDate(double seconds);
    // "<gameSType> <round><matchName>" of a match, a field it lacks left out:
    // the name pictures and share texts give a match.
    static std::string getMatchName(const Match& match);
    static std::string weekdayName(int weekday);

    // The device id kept in the keychain, made on first use.
    static std::string keyChainValue();
    // ".../pic.jpg" with "11" gives ".../pic/11.jpg".
    static std::string regularImagePath(const std::string& address, const std::string& component);
    static ui::Size sizeForString(const std::string& text, const ui::Font& font, ui::Size maxSize);

    // "yyyy-MM-dd HH:mm:ss" read as local time.
    static std::optional<foundation::Date> dateFromString(const std::string& text);
    static std::string formatterHHhhDate(const std::string& text);
    static std::string formatterMMDDDate(const std::string& text);
    static std::string formatterMMDDDateWithWeek(const std::string& text, const std::string& pattern);
    static bool checkAllIsBlankSpace(const std::string& text);
    // strftime with the pattern on the local time; "" when it fails.
    static std::string getCtime(const std::string& pattern);
    static std::string getUnixStamp();

    // Loading pictures on the key window: YES adds an animating view tagged
    // 6949 when there is none, NO removes it.
    static void loadingAnimation(bool show);
    // A 200 x 100 view cycling "Loading001" ... "Loading016" over 1.2 s, tagged 1357896.
    static void showLoading();
    static void hiddenLoading();

    // A key-frame animation as it sits on a view's layer.
    struct KeyframeAnimation {
        std::string keyPath;
        std::vector<double> values;    // here scales of the transform
        std::vector<double> keyTimes;  // fractions of one beat, 0 to 1
        double duration = 0;           // seconds per beat
        double repeatCount = 0;        // beats played (0 plays one); infinity for ever
        bool fillsForwards = false;
    };
    static constexpr const char* kHeartbeatKey = "heartbeatView";
    // Beats the view: scales 0.8, maxSize, maxSize - 0.3, 1 at 0.05, 0.2, 0.6
    // and 1 of each beat. Nothing for a null view or a beat of 0.1 s or less.
    static void heartbeatView(const std::shared_ptr<ui::View>& view, double repeatCount, double maxSize,
                              double durationPerBeat);
    // The heartbeat on the view's layer until its beats have played out on
    // the process clock.
    static std::optional<KeyframeAnimation> heartbeatAnimation(const ui::View& view);

    // Puts the image above the title, both centred across the button, by
    // their edge insets. Calling it again gives the same insets.
    static void buttonSetTitleAndImageEges(ui::Button& button);
    // A search button as the right item of the controller's navigation item;
    // a tap runs the action.
    static void addRightBarButtonItemForSearchInController(ui::ViewController& controller,
                                                           std::function<void()> action);
    // Keeps the view's origin and width; the height becomes what its
    // constraints and contents ask for.
    static void setFittingFrameWithView(ui::View& view);
    // Replaces "Documents/menuLog.plist" with {"<seconds since 1970>-<digit>":
    // [menu names]}; false when the file cannot be written.
    static bool writeMenuLog(const std::vector<Menu>& menus);
    // An address with the scheme http or https (any case) and a host: the
    // only kind the application opens from a push or a configuration.
    static bool isWebAddress(const std::string& address);
    // Versions compared number by number ("1.10.0" is newer than "1.9.0");
    // missing parts count as 0, and text after a part's digits is ignored.
    static int compareVersions(const std::string& version, const std::string& other);
    // Reads the bundle's short version and build number (nothing is returned).
    static void version();

    // ---- reminders of reserved matches (user info key kLocalNotifyMatchID: the programId)
    static constexpr const char* kLocalNotifyMatchID = "kLocalNotifyMatchID";
    static constexpr const char* kLocalNotifyMatchTime = "kLocalNotifyMatchTime";
    static constexpr const char* kLocalNotifyMatchName = "kLocalNotifyMatchName";
    // Every reminder carries "notifyType" = "LocalNotifyType".
    static constexpr const char* kLocalNotifyTypeKey = "notifyType";
    static constexpr const char* kLocalNotifyType = "LocalNotifyType";
    // The category of reminders before the start (their actions).
    static constexpr const char* kSubscribeMatchCategory = "kUINotificationForSubscribeMatch";
    // Ten minutes before and at the start when the start is more than ten
    // minutes away, only at the start when it is sooner, none once started.
    static void addMatchLocalNotification(const Match& match);
    // One reminder leadSeconds before the start ("yyyyMMddHHmmss").
    static void addMatchLocalNotification(const std::string& matchId, const std::string& matchTime,
                                          const std::string& matchName, double leadSeconds);
    static void cancelMatchLocalNotification(const Match& match);

private:
    static double fittingHeight(const ui::View& view);
};

// Shorthand for the colours the pages write as hex strings.
inline ui::Color hexColor(const char* text) { return WNUtitiesMethod::colorWithHexColorString(text); }
