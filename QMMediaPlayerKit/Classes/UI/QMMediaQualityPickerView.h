#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

class QMMediaPlayerItem;
class QMMediaQualityPickerViewDelegate;

// The side list of the current stream's qualities, centred vertically. A
// quality the page switches to becomes the remembered one of its kind of
// stream, which is the one highlighted.
class QMMediaQualityPickerView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "StreamsCell";
    static constexpr const char* kSpacerIdentifier = "EmptyCell";
    // The qualities' section, between a spacer above and one below.
    static constexpr int kQualitySection = 1;

    explicit QMMediaQualityPickerView(const ui::Rect& frame = {});

    // Held weakly: the page owns the picker.
    void setDelegate(const std::weak_ptr<QMMediaQualityPickerViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<QMMediaQualityPickerViewDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    long appearenceStyle() const { return appearenceStyle_; }
    void setAppearenceStyle(long style) { appearenceStyle_ = style; }
    const std::vector<std::shared_ptr<QMMediaPlayerItem>>& qualifiedItems() const { return qualifiedItems_; }
    void setQualifiedItems(std::vector<std::shared_ptr<QMMediaPlayerItem>> items);

    double rowHeight() const { return appearenceStyle_ == 0 ? 48 : 60; }
    // Each spacer's height: what the rows leave of the picker's height, halved.
    double spacerHeight() const;
    // The remembered quality of the item's kind of stream (live and station share one).
    static std::optional<std::string> preferredQualityNameForItem(const QMMediaPlayerItem& item);

    int numberOfSectionsInTableView(ui::TableView& tableView) override { return 3; }
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void drawContent(ui::GraphicsContext& context) const override;
    std::string className() const override { return "QMMediaQualityPickerView"; }

private:
    static int kindOf(const QMMediaPlayerItem& item);

    std::weak_ptr<QMMediaQualityPickerViewDelegate> delegate_;
    std::shared_ptr<ui::TableView> tableView_;
    long appearenceStyle_ = 1;
    std::vector<std::shared_ptr<QMMediaPlayerItem>> qualifiedItems_;
};
