#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Image;
class Window;
}  // namespace ui

// The Mine tab as a user walks it: a few matches are reserved and articles
// collected, and once their saves have ended the login button opens the
// sheet (written as a PNG), the user signs in through it, the header shows
// the user over the blurred avatar (dump and PNG), My reservations and My
// favourites show their cards (dumps and PNGs), then the menu opens the
// settings page (dump and PNG). A save the store did not keep fails the
// walk at its end, which names each one.
class MineWalk {
public:
    using Done = std::function<void(bool ok)>;
    using Screenshot = std::function<bool(const std::string& file)>;

    struct Steps {
        std::string loginname;
        std::string password;
        std::string pictures;  // folder of the PNGs
    };

    MineWalk(std::shared_ptr<ui::Window> window, Steps steps, Screenshot screenshot, double timeout);
    ~MineWalk();
    void start(Done done);

private:
    // Polls (calling look each time) until the store holds a row of the
    // entity, then calls then; says what was missing after the time-out.
    void waitForStored(const char* entity, const char* what, std::function<void()> look, std::function<void()> then);
    void collect();
    // Counts a save of the walk in; the completion that counts it out.
    std::function<void(bool saved)> tallySave(const std::string& what);
    void openMine();
    void signIn();
    void showHeader();
    void showReservations();
    void showFavourites();
    void showSettings();
    void dump(const std::string& what, const std::string& picture);
    void finish(bool ok);
    void pollUntil(std::function<bool()> done, std::function<void(bool)> then);
    void whenQuiet(std::function<void()> then);

    std::shared_ptr<ui::Window> window_;
    Steps steps_;
    Screenshot screenshot_;
    double timeout_;
    Done done_;
    bool ok_ = true;
    uint64_t timer_ = 0;
    std::shared_ptr<ui::Image> signedOutBackground_;
    // The walk's own reservations and favourites: how many are still
    // queued, and what each failed one was.
    struct SaveTally {
        size_t queued = 0;
        std::vector<std::string> failed;
    };
    std::shared_ptr<SaveTally> saves_ = std::make_shared<SaveTally>();
};
