// wnapp: the application, headless. It runs the start-up against the
// configured service hosts, keeps the main loop running and can print the
// current screen as a view-tree dump. `wnapp --help` lists the options and
// settings; signals drive the life cycle (see usage()).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "Classes/AppDelegate/AppDelegate.h"
#include "Classes/AppDelegate/WNApplication.h"
#include "Classes/Chat/WNChatViewController.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "NetworkService/API/WNConfigAPI.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "apps/wnapp/AccountWalk.h"
#include "apps/wnapp/AlbumWalk.h"
#include "apps/wnapp/ChatRoomReport.h"
#include "apps/wnapp/CommentWalk.h"
#include "apps/wnapp/MatchNewsWalk.h"
#include "apps/wnapp/MatchWalk.h"
#include "apps/wnapp/MineWalk.h"
#include "apps/wnapp/NewsWalk.h"
#include "apps/wnapp/SportsWalk.h"
#include "apps/wnapp/TopicWalk.h"
#include "apps/wnapp/WalkSupport.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SignalWatcher.h"
#include "platform/foundation/StartupTrace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpSession.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/Window.h"

namespace {

using foundation::StartupTrace;

// Runs before the program's other static initialisers: what came before it
// is the dynamic loader's work and the libraries' own initialisers.
__attribute__((constructor(101))) void markStaticInitialisers() { StartupTrace::mark("static initialisers"); }

struct Options {
    std::string base;
    double dumpAfter = -1;
    std::string screenshot;
    int64_t openMatch = 0;
    double watch = 0;
    PlayerChangeWalk::Steps playerChanges;
    std::string newsScreenshot;
    std::string newsFromMatchScreenshot;
    std::string comment;
    std::string commentsScreenshot;
    std::string chatScreenshot;
    AccountWalk::Steps account;
    MineWalk::Steps mine;
    NewsWalk::Steps news;
    bool openTopics = false;
    std::string topicScreenshot;
    bool openAlbums = false;
    std::string browserScreenshot;
    SportsWalk::Steps sports;
    bool help = false;

    bool hasAccountSteps() const {
        return !account.loginname.empty() || account.signOut || !account.bindPhoneScreenshot.empty();
    }
};

const char* usage() {
    return "usage: wnapp [--base URL] [--dump-after SECONDS] [--screenshot FILE.png] [--open-match ID] [--watch "
           "SECONDS]\n"
           "             [--switch-quality N] [--time-shift SECONDS]\n"
           "             [--news-screenshot FILE.png] [--sign-in USER:PASSWORD] [--bind-phone FILE.png]\n"
           "             [--comment TEXT --comments-screenshot FILE.png] [--chat-screenshot FILE.png]\n"
           "             [--sign-out] [--open-news ID] [--video-news ID] [--video-screenshot FILE.png]\n"
           "             [--open-topics 1 [--topic-screenshot FILE.png]]\n"
           "             [--open-albums 1 [--browser-screenshot FILE.png]]\n"
           "             [--sports-match ID [--data-screenshot FILE.png] [--details-screenshot FILE.png]\n"
           "              [--details-scrolled-screenshot FILE.png] [--lineup-screenshot FILE.png]]\n"
           "             [--news-from-match-screenshot FILE.png]\n"
           "             [--mine USER:PASSWORD --mine-pictures DIR]\n"
           "             [--help]\n"
           "\n"
           "Runs the application headless: the start-up, then the main loop.\n"
           "\n"
           "options:\n"
           "  --base URL             send every service host's requests to this one server\n"
           "                         (such as the demo service, http://127.0.0.1:PORT)\n"
           "  --dump-after SECONDS   print the remote configuration, the network status and\n"
           "                         the screen as a view tree after SECONDS (with\n"
           "                         --screenshot: and once start-up has settled), then quit\n"
           "  --screenshot FILE.png  write the screen as a PNG once start-up has settled (no\n"
           "                         request or picture left in flight, at most 30 s), and\n"
           "                         say how many pictures were drawn as crossed boxes\n"
           "  --open-match ID        tap the match's row in the live hall, tap the first-play\n"
           "                         cover when there is one, and dump (and write the PNG)\n"
           "                         once the match page's video shows; --dump-after is then\n"
           "                         the most it waits\n"
           "  --watch SECONDS        with --open-match: once the picture shows, let the video\n"
           "                         play SECONDS more, printing the player's states, then\n"
           "                         print the engine's traffic figures of the stream\n"
           "  --switch-quality N     with --open-match: once the picture shows, pick the other\n"
           "                         quality from the quality picker N times, a second apart,\n"
           "                         printing \"switch K: playing QUALITY\" or \"switch K: failed\n"
           "                         (CODE)\" as each ends\n"
           "  --time-shift SECONDS   with --open-match: then drag the live bar back that far,\n"
           "                         printing \"time shift: playing\" or \"time shift: failed\n"
           "                         (CODE)\" as it ends\n"
           "  --news-screenshot FILE.png\n"
           "                         with --open-match: at the end, switch the match page to\n"
           "                         its 新闻 tab, print what it lists and its view tree, and\n"
           "                         write the screen as a PNG\n"
           "  --news-from-match-screenshot FILE.png\n"
           "                         with --news-screenshot: then tap a card of the 新闻 tab\n"
           "                         (a video article's when there is one), print the news\n"
           "                         page it opens once it shows (and its video plays, or\n"
           "                         say that it did not), write the screen as a PNG, and go\n"
           "                         back to the match page\n"
           "  --comment TEXT         with --open-match and --sign-in: at the end, print the\n"
           "                         comments pane, write TEXT through its entry bar as the\n"
           "                         signed-in user and print the pane once it shows it\n"
           "  --comments-screenshot FILE.png\n"
           "                         with --comment: then write the screen as a PNG\n"
           "  --chat-screenshot FILE.png\n"
           "                         with --open-match and --sign-in: at the end, wait until\n"
           "                         the chat pane shows the room's lines, like totals and\n"
           "                         support control (at most 30 s), print the pane as a view\n"
           "                         tree and write the screen as a PNG\n"
           "  --open-news ID         tap 新闻 in the tab bar, pick the article in the 热门新闻\n"
           "                         list, and once its content pane shows the title, the\n"
           "                         body and the related news, print the pane as a view\n"
           "                         tree (and write the PNG of --screenshot); --dump-after\n"
           "                         is then the most it waits\n"
           "  --open-topics 1        tap 专题 in the tab bar, wait until the first topic's\n"
           "                         first video plays with a picture, print the list and\n"
           "                         the pane as a view tree (and write the PNG of\n"
           "                         --screenshot); --dump-after is then the most it waits\n"
           "  --topic-screenshot FILE.png\n"
           "                         with --open-topics: then open the chosen topic's own\n"
           "                         page as a tapped topic push would, wait until its video\n"
           "                         shows a picture and its comments have arrived, print\n"
           "                         the page as a view tree and write the screen as a PNG\n"
           "  --open-albums 1        tap 图集 in the tab bar, wait for the first album's picture\n"
           "                         in the pane, print the list and the pane (and write the\n"
           "                         PNG of --screenshot), then tap the picture and page the\n"
           "                         full-screen browser to its third picture\n"
           "  --browser-screenshot FILE.png\n"
           "                         with --open-albums: write the full-screen browser as a PNG\n"
           "  --video-news ID        with --open-news: then pick this video article and wait\n"
           "                         until the player above the pane shows its picture\n"
           "  --video-screenshot FILE.png\n"
           "                         with --video-news: write the screen as a PNG then\n"
           "  --sports-match ID      tap 数据 in the tab bar until a rank page shows, then open\n"
           "                         this football match on its own page: its 详情 tab's\n"
           "                         statistics and records, then its 阵容 tab; each screen\n"
           "                         is printed and written as a PNG (the next three options)\n"
           "  --data-screenshot FILE.png, --details-screenshot FILE.png,\n"
           "  --lineup-screenshot FILE.png\n"
           "  --details-scrolled-screenshot FILE.png\n"
           "                         with --sports-match: also the 详情 tab's whole table,\n"
           "                         scrolled through from its top to its end, as one tall\n"
           "                         PNG (statistics, record, head-to-head, recent and\n"
           "                         upcoming matches)\n"
           "  --sign-in USER:PASSWORD\n"
           "                         first sign in with this own account (phone number or\n"
           "                         e-mail address) through the user service, as the\n"
           "                         login sheet does\n"
           "  --bind-phone FILE.png  then open the in-app web page on the account host's\n"
           "                         bind-phone page, print the screen, write it as a PNG,\n"
           "                         and go back (which refreshes the user's phone state)\n"
           "  --sign-out             then sign out: the user's tokens leave the store at once\n"
           "  --mine USER:PASSWORD   reserve a stored match, collect a stored article, wait\n"
           "                         for their saves, open the Mine tab, sign in through the\n"
           "                         login sheet, then open the settings page; each screen\n"
           "                         is printed and written; exits 1 at the end, naming each\n"
           "                         save the store did not keep\n"
           "  --mine-pictures DIR    with --mine: the folder of its three PNGs\n"
           "  --help                 print this text and quit\n"
           "\n"
           "settings (environment):\n"
           "  WN_HOME                the data folder (Documents, Library, tmp; the store\n"
           "                         Library/Application Support/Database.sqlite);\n"
           "                         default ~/.korvanta\n"
           "  WN_HOSTS_FILE          a property list of service host addresses\n"
           "  WN_HOST_<NAME>         one service host's address (overrides the file);\n"
           "                         every host defaults to loopback; the user service\n"
           "                         has two (WN_HOST_USER signs in, WN_HOST_USER_INFORMATION\n"
           "                         answers user fetches), account pages come from\n"
           "                         WN_HOST_ACCOUNT_WEB; the scheme (http or https) is\n"
           "                         the deployment's choice\n"
           "  WN_SERVICE_KEYS_FILE   a property list of the service clients' keys\n"
           "  WN_RESOURCES           the resources folder (Info.plist and the other bundle\n"
           "                         files; named pictures in its images folder); default\n"
           "                         the source tree's resources, pictures drawn into the\n"
           "                         build's resources/images\n"
           "  WN_LOCALE              the locale of dates and numbers (such as zh_CN);\n"
           "                         default en_US\n"
           "  WN_MAIL_OUTBOX         the folder where composed mails (feedback, logs) are\n"
           "                         written as .eml files; without it mail cannot be sent\n"
           "\n"
           "settings (user defaults, Library/Preferences/<bundle id>.plist):\n"
           "  enginePortMapping      true: the media engine maps its share port on the\n"
           "                         gateway (UPnP IGD, then NAT-PMP); default false\n"
           "  engineShareAddress     the address the engine's share server listens on;\n"
           "                         default the local server's (127.0.0.1)\n"
           "  engineGatewaySearch    where the engine's gateway search goes (the SSDP\n"
           "                         group 239.255.255.250 on a real network); default\n"
           "                         the engine's own (127.0.0.1)\n"
           "\n"
           "signals:\n"
           "  SIGUSR1                move to the background\n"
           "  SIGUSR2                come back to the foreground and become active\n"
           "  SIGINT, SIGTERM        quit: the application's termination step runs and the\n"
           "                         store is closed cleanly\n";
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--sign-out") {
            options.account.signOut = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        std::string value = argv[++i];
        if (name == "--base")
            options.base = value;
        else if (name == "--dump-after")
            options.dumpAfter = std::atof(value.c_str());
        else if (name == "--screenshot")
            options.screenshot = value;
        else if (name == "--open-match")
            options.openMatch = std::atoll(value.c_str());
        else if (name == "--watch")
            options.watch = std::atof(value.c_str());
        else if (name == "--switch-quality")
            options.playerChanges.switches = std::atoi(value.c_str());
        else if (name == "--time-shift")
            options.playerChanges.timeShiftSeconds = std::atof(value.c_str());
        else if (name == "--news-screenshot")
            options.newsScreenshot = value;
        else if (name == "--news-from-match-screenshot")
            options.newsFromMatchScreenshot = value;
        else if (name == "--comment")
            options.comment = value;
        else if (name == "--comments-screenshot")
            options.commentsScreenshot = value;
        else if (name == "--chat-screenshot")
            options.chatScreenshot = value;
        else if (name == "--open-news")
            options.news.newsId = std::atoll(value.c_str());
        else if (name == "--open-topics")
            options.openTopics = value != "0";
        else if (name == "--topic-screenshot")
            options.topicScreenshot = value;
        else if (name == "--open-albums")
            options.openAlbums = value != "0";
        else if (name == "--browser-screenshot")
            options.browserScreenshot = value;
        else if (name == "--video-news")
            options.news.videoNewsId = std::atoll(value.c_str());
        else if (name == "--video-screenshot")
            options.news.videoScreenshot = value;
        else if (name == "--sports-match")
            options.sports.matchId = value;
        else if (name == "--data-screenshot")
            options.sports.dataScreenshot = value;
        else if (name == "--details-screenshot")
            options.sports.detailsScreenshot = value;
        else if (name == "--lineup-screenshot")
            options.sports.lineUpScreenshot = value;
        else if (name == "--details-scrolled-screenshot")
            options.sports.detailsScrolledScreenshot = value;
        else if (name == "--sign-in") {
            if (!AccountWalk::parseCredentials(value, options.account)) return false;
        } else if (name == "--bind-phone")
            options.account.bindPhoneScreenshot = value;
        else if (name == "--mine") {
            AccountWalk::Steps credentials;
            if (!AccountWalk::parseCredentials(value, credentials)) return false;
            options.mine.loginname = credentials.loginname;
            options.mine.password = credentials.password;
        } else if (name == "--mine-pictures")
            options.mine.pictures = value;
        else
            return false;
    }
    return true;
}

// What the remote configuration decided, or why nothing was decided.
std::string remoteConfiguration(AppDelegate& delegate) {
    auto request = delegate.configAPI();
    if (request->error) return "could not be read (" + request->error->description() + "); production kept";
    if (!request->errorModel().empty())
        return "could not be read (the service answered: " + request->errorModel().front().domain +
               "); production kept";
    if (request->timestamp.empty()) return "not answered yet; production kept";
    return std::string(kIsReleaseKey) + "=" + foundation::UserDefaults::standard().stringForKey(kIsReleaseKey);
}

void printScreen(AppDelegate& delegate) {
    std::cout << "remote configuration: " << remoteConfiguration(delegate) << std::endl;
    std::cout << "network status: " << WNGlobleVariate::sharedInstance().networkStatus() << std::endl;
    std::cout << "screen:" << std::endl << ui::ViewDump::dump(*delegate.window()) << std::flush;
}

bool writeScreenshot(const std::string& file) {
    return walk::writePicture(file, [] {
        StartupTrace::mark("drawing");
        auto image = WNUtitiesMethod::getScreenShot();
        StartupTrace::mark("drawn");
        return image;
    });
}

// Calls done once the application has had no request or picture in flight
// for a moment (the pictures that came last have faded in), or after the
// time-out, saying which it was.
class SettleWatch {
public:
    static constexpr double kQuiet = 1.0;
    static constexpr double kTimeout = 30;

    explicit SettleWatch(std::function<void()> done) : done_(std::move(done)) {}
    ~SettleWatch() {
        if (timer_) foundation::RunLoop::main().cancel(timer_);
    }

    void start() {
        startedAt_ = lastBusy_ = foundation::Clock::wallSeconds();
        timer_ = foundation::RunLoop::main().every(0.1, [this] { poll(); });
    }

private:
    void poll() {
        const double now = foundation::Clock::wallSeconds();
        if (net::HttpSession::tasksInFlight() > 0) lastBusy_ = now;
        const bool settled = now - lastBusy_ >= kQuiet;
        if (!settled && now - startedAt_ < kTimeout) return;
        foundation::RunLoop::main().cancel(timer_);
        timer_ = 0;
        if (settled)
            std::cout << "start-up settled after " << static_cast<int>((now - startedAt_) * 10) / 10.0 << " s"
                      << std::endl;
        else
            std::cout << "start-up had not settled after " << kTimeout << " s" << std::endl;
        done_();
    }

    std::function<void()> done_;
    uint64_t timer_ = 0;
    double startedAt_ = 0;
    double lastBusy_ = 0;
};

// Prints each life-cycle notification as the pages would receive it.
void printLifeCycle() {
    for (const char* name :
         {ui::kUIApplicationWillResignActiveNotification, ui::kUIApplicationDidEnterBackgroundNotification,
          ui::kUIApplicationWillEnterForegroundNotification, ui::kUIApplicationDidBecomeActiveNotification,
          ui::kUIApplicationWillTerminateNotification}) {
        foundation::NotificationCenter::defaultCenter().addObserver(
            name, nullptr,
            [](const foundation::Notification& n) { std::cout << "life cycle: " << n.name << std::endl; });
    }
}

}  // namespace

int main(int argc, char** argv) {
    StartupTrace::mark("main");
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << usage();
        return 2;
    }
    if (options.help) {
        std::cout << usage();
        return 0;
    }
    // The start-up sends its first requests soon; curl loads meanwhile.
    net::CurlLibrary::openInBackground();
    if (!options.base.empty()) net::ServiceHosts::shared().setBase(options.base);
    std::cout << "static data host: " << net::ServiceHosts::shared().get(net::ServiceHost::StaticData) << std::endl;

    auto application = std::make_shared<WNApplication>();
    ui::Application::setShared(application);
    auto delegate = std::make_shared<AppDelegate>();
    AppDelegate::setShared(delegate);
    application->setDelegate(delegate);
    printLifeCycle();
    int count = 0;
    std::cout << "start-up:" << std::endl;
    delegate->setStepObserver([&count](const std::string& step) {
        StartupTrace::mark(step.c_str());
        std::cout << "  " << ++count << ". " << step << std::endl;
    });
    delegate->didFinishLaunchingWithOptions({});
    // Every page keeps its data in the store: without one the first page to
    // reach it would end the process. The log has said why; end cleanly.
    if (!coredata::Stack::shared().isSetUp()) {
        application->terminate();
        AppDelegate::setShared(nullptr);
        delegate.reset();
        return 1;
    }
    application->becomeActive();

    auto& loop = foundation::RunLoop::main();
    foundation::SignalWatcher signals(loop, {SIGUSR1, SIGUSR2, SIGINT, SIGTERM}, [&](int number) {
        if (number == SIGUSR1) {
            application->enterBackground();
        } else if (number == SIGUSR2) {
            application->becomeActive();
        } else {
            std::cout << "quitting on signal " << number << std::endl;
            loop.stop();
        }
    });
    bool screenshotWritten = true;
    std::unique_ptr<MatchWalk> walk;
    std::unique_ptr<CommentWalk> comments;
    bool walkPlayed = true;
    std::unique_ptr<NewsWalk> newsWalk;
    std::unique_ptr<TopicWalk> topicWalk;
    std::unique_ptr<AlbumWalk> albumWalk;
    std::unique_ptr<SportsWalk> sportsWalk;
    std::unique_ptr<MineWalk> mineWalk;
    std::unique_ptr<MatchNewsWalk> matchNews;
    // A walk waits at most the dump's seconds.
    const double walkTimeout = options.dumpAfter >= 0 ? options.dumpAfter : 60;
    auto showScreen = [&] {
        if (options.dumpAfter >= 0) {
            StartupTrace::mark("dump");
            printScreen(*delegate);
            StartupTrace::mark("first screen");
        }
        if (!options.screenshot.empty()) screenshotWritten = writeScreenshot(options.screenshot);
        if (walk && !options.comment.empty()) {
            auto page = walk->matchPage();
            if (!page) {
                walkPlayed = false;
                loop.stop();
                return;
            }
            comments = std::make_unique<CommentWalk>(page, options.comment, 30);
            comments->start([&](bool posted) {
                walkPlayed = walkPlayed && posted;
                if (!options.commentsScreenshot.empty())
                    screenshotWritten = writeScreenshot(options.commentsScreenshot) && screenshotWritten;
                loop.stop();
            });
            return;
        }
        if (walk && !options.chatScreenshot.empty()) {
            auto page = walk->matchPage();
            const double until = foundation::Clock::wallSeconds() + 30;
            // Polls the pane every 0.2 s; each scheduled poll holds the poller.
            auto shown = std::make_shared<std::function<void()>>();
            auto chat = std::make_shared<ChatRoomReport>();
            std::weak_ptr<std::function<void()>> poller = shown;
            *shown = [&, page, until, poller, chat] {
                auto pane = page ? page->chatViewController() : nullptr;
                if (pane && chat->supportAndRead(*page)) {
                    ChatRoomReport::printPane(*pane);
                    screenshotWritten = writeScreenshot(options.chatScreenshot) && screenshotWritten;
                } else if (foundation::Clock::wallSeconds() < until) {
                    if (auto again = poller.lock()) loop.after(0.2, [again] { (*again)(); });
                    return;
                } else {
                    std::cout << "chat: the pane did not show the room" << std::endl;
                    walkPlayed = false;
                }
                loop.stop();
            };
            loop.post([shown] { (*shown)(); });
            return;
        }
        if (walk && !options.newsScreenshot.empty()) {
            walk->showNewsTab([&] {
                screenshotWritten = writeScreenshot(options.newsScreenshot) && screenshotWritten;
                if (options.newsFromMatchScreenshot.empty() || !walk->matchPage()) return loop.stop();
                matchNews =
                    std::make_unique<MatchNewsWalk>(delegate->window(), walk->matchPage(),
                                                    options.newsFromMatchScreenshot, writeScreenshot, walkTimeout);
                matchNews->start([&](bool ok) {
                    walkPlayed = walkPlayed && ok;
                    loop.post([&] { loop.stop(); });
                });
            });
            return;
        }
        loop.stop();
    };
    bool accountDone = true;
    const double launchedAt = foundation::Clock::wallSeconds();
    // A screenshot waits for the first screen to be complete (and for the
    // dump's seconds when both are asked for).
    SettleWatch settle([&] {
        double waited = foundation::Clock::wallSeconds() - launchedAt;
        loop.after(std::max(options.dumpAfter - waited, 0.0), showScreen);
    });
    // What follows the start-up, or the account steps when there are any.
    auto proceed = [&] {
        if (options.openMatch != 0) {
            walk = std::make_unique<MatchWalk>(
                delegate->window(), options.openMatch, walkTimeout,
                [&](bool played) {
                    walkPlayed = played;
                    loop.post(showScreen);
                },
                options.watch, options.playerChanges);
            walk->start();
        } else if (!options.mine.loginname.empty()) {
            mineWalk = std::make_unique<MineWalk>(delegate->window(), options.mine, writeScreenshot, walkTimeout);
            mineWalk->start([&](bool ok) {
                walkPlayed = ok;
                loop.post([&] { loop.stop(); });
            });
            return;
        } else if (options.news.newsId != 0) {
            options.news.paneScreenshot = options.screenshot;
            newsWalk = std::make_unique<NewsWalk>(delegate->window(), options.news, writeScreenshot, walkTimeout);
            newsWalk->start([&](bool ok) {
                walkPlayed = ok;
                loop.post([&] { loop.stop(); });
            });
            return;
        } else if (options.openTopics) {
            topicWalk = std::make_unique<TopicWalk>(delegate->window(), options.screenshot, writeScreenshot,
                                                    walkTimeout, options.topicScreenshot);
            topicWalk->start([&](bool ok) {
                walkPlayed = ok;
                loop.post([&] { loop.stop(); });
            });
            return;
        } else if (options.openAlbums) {
            albumWalk = std::make_unique<AlbumWalk>(delegate->window(),
                                                    AlbumWalk::Steps{options.screenshot, options.browserScreenshot},
                                                    writeScreenshot, walkTimeout);
            albumWalk->start([&](bool ok) {
                walkPlayed = ok;
                loop.post([&] { loop.stop(); });
            });
            return;
        } else if (!options.sports.matchId.empty()) {
            sportsWalk = std::make_unique<SportsWalk>(delegate->window(), options.sports, writeScreenshot, walkTimeout);
            sportsWalk->start([&](bool ok) {
                walkPlayed = ok;
                loop.post([&] { loop.stop(); });
            });
            return;
        } else if (options.screenshot.empty() && options.dumpAfter >= 0) {
            loop.after(options.hasAccountSteps() ? 0 : options.dumpAfter, showScreen);
        }
        if (!walk && !options.screenshot.empty()) settle.start();
    };
    std::cout << AccountWalk::currentUserLine() << std::endl;
    std::unique_ptr<AccountWalk> account;
    if (options.hasAccountSteps()) {
        account = std::make_unique<AccountWalk>(delegate->window(), options.account, writeScreenshot, 30);
        account->start([&](bool ok) {
            accountDone = ok;
            if (ok)
                loop.post(proceed);
            else
                loop.stop();
        });
    } else {
        proceed();
    }
    std::cout << "running (pid " << getpid() << ")" << std::endl;
    StartupTrace::mark("running");
    loop.run();
    application->terminate();
    std::cout << "store closed" << std::endl;
    if (!QMMediaPlayerInfrastructureContext::isCloudServiceReady()) std::cout << "media engine stopped" << std::endl;
    // Let go of the delegate (and its requests) while the transfer thread still runs.
    AppDelegate::setShared(nullptr);
    delegate.reset();
    return screenshotWritten && walkPlayed && accountDone ? 0 : 1;
}
