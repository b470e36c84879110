#pragma once
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

class QMMediaEpisodePickerViewDelegate;
class QMMediaPlayRequest;

// The side list of the videos the page may play next, flat or grouped by
// day; the one playing is highlighted and a tap on another reports it.
class QMMediaEpisodePickerView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    using Requests = std::vector<std::shared_ptr<QMMediaPlayRequest>>;
    // Day key ("昨天", "今天", "明天", or another) to that day's videos.
    using RequestsByDay = std::map<std::string, Requests>;
    // Nothing, a flat list, or a list by day.
    using EpisodeItems = std::variant<std::monostate, Requests, RequestsByDay>;

    static constexpr double kHeaderHeight = 21;
    static constexpr const char* kCellIdentifier = "ExcerptsCell";
    static constexpr const char* kBackgroundImageName = "player_landscape_stream_bg";

    explicit QMMediaEpisodePickerView(const ui::Rect& frame = {});

    // Held weakly: the page owns the picker.
    void setDelegate(const std::weak_ptr<QMMediaEpisodePickerViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<QMMediaEpisodePickerViewDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    // Identifier of the request playing now.
    const std::string& streamID() const { return streamID_; }
    void setStreamID(const std::string& identifier) { streamID_ = identifier; }
    long appearenceStyle() const { return appearenceStyle_; }
    void setAppearenceStyle(long style) { appearenceStyle_ = style; }
    const EpisodeItems& episodeItems() const { return episodeItems_; }
    // An empty list or nothing keeps the list shown; a new list scrolls the
    // playing entry to the middle.
    void setEpisodeItems(EpisodeItems items);
    const std::map<std::string, int>& sort_map() const { return sortMap_; }
    // The day keys in the order their sections show.
    const std::vector<std::string>& keysArray() const { return keysArray_; }

    double rowHeight() const { return appearenceStyle_ == 0 ? 64 : 80; }

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    // Keeps the day headers from sticking at the top while the list scrolls.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    void drawContent(ui::GraphicsContext& context) const override;
    std::string className() const override { return "QMMediaEpisodePickerView"; }

private:
    // The videos of a section; empty past the end.
    const Requests& requestsOfSection(int section) const;
    std::optional<ui::IndexPath> indexPathOfPlayingRequest() const;

    std::weak_ptr<QMMediaEpisodePickerViewDelegate> delegate_;
    std::shared_ptr<ui::TableView> tableView_;
    std::string streamID_;
    long appearenceStyle_ = 1;
    EpisodeItems episodeItems_;
    std::map<std::string, int> sortMap_;
    std::vector<std::string> keysArray_;
};
