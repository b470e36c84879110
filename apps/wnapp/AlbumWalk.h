#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class WNAlbumDisplayerController;
class WNAlbumViewController;

namespace ui {
class Window;
}

// Walks into the Albums tab as a user would: taps "图集" in the root tab
// bar, waits until the list has chosen its first album and the pane shows
// that album's first picture, prints the list and the pane and writes the
// screen; then taps the picture, waits for the full-screen browser, pages
// to its third picture, prints what the browser shows and writes the screen
// again.
class AlbumWalk {
public:
    using Done = std::function<void(bool ok)>;
    using Screenshot = std::function<bool(const std::string& file)>;

    struct Steps {
        std::string gridScreenshot;
        std::string browserScreenshot;
    };

    AlbumWalk(std::shared_ptr<ui::Window> window, Steps steps, Screenshot write, double timeout);
    ~AlbumWalk();
    void start(Done done);

private:
    enum class Stage { OpenTab, WaitForGrid, WaitForBrowser, WaitForThirdPicture, Done };

    void step();
    bool openTab();
    bool gridShows();
    bool openBrowser();
    bool browserShows();
    bool thirdPictureShows();
    void printGrid();
    void printBrowser();
    void finish(bool ok, const std::string& where);
    WNAlbumViewController* albumTab() const;
    std::shared_ptr<WNAlbumDisplayerController> browser() const;

    std::shared_ptr<ui::Window> window_;
    Steps steps_;
    Screenshot write_;
    double timeout_;
    Done done_;
    Stage stage_ = Stage::OpenTab;
    double startedAt_ = 0;
    uint64_t timer_ = 0;
};
