#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/View.h"

class WNChatPhraseView;
namespace ui {
class ImageView;
class TableView;
}  // namespace ui

class WNChatPhraseViewDelegate {
public:
    virtual ~WNChatPhraseViewDelegate() = default;
    virtual void phraseViewDidSelectPhrase(WNChatPhraseView& view, const std::string& phrase) {}
};

// The quick phrases over the input bar: a speech-bubble panel with one row
// per phrase; choosing a row hands its text to the pane.
class WNChatPhraseView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "phrase.cell.ID";
    static constexpr double kRowHeight = 45;

    explicit WNChatPhraseView(const ui::Rect& frame = {});

    const std::vector<std::string>& phraseList() const { return phraseList_; }
    void setPhraseList(std::vector<std::string> phrases);
    void reloadData();
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    std::weak_ptr<WNChatPhraseViewDelegate> delegate;

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void layoutSubviews() override;
    std::string className() const override { return "WNChatPhraseView"; }

private:
    std::vector<std::string> phraseList_;
    std::shared_ptr<ui::ImageView> backgroundView_;
    std::shared_ptr<ui::TableView> tableView_;
};
