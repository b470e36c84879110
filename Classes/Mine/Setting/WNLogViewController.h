#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/WNViewController.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

namespace ui {
class Button;
class Label;
class TableView;
}  // namespace ui

// One log line, as many text lines high as the row allows.
class WNLogViewCell : public ui::TableViewCell {
public:
    WNLogViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);
    std::shared_ptr<ui::Label> nameLabel;

private:
    void loadComponents();
};

// The support page listing the current log file line by line; a line opens
// in full, and "反馈" mails the whole log (credentials masked).
class WNLogViewController : public WNViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public mail::MailComposeViewControllerDelegate {
public:
    static constexpr double kRowHeight = 55;

    void viewDidLoad() override;

    const std::shared_ptr<ui::TableView>& tableView();
    const std::shared_ptr<ui::View>& backgroundView();
    const std::vector<std::string>& logArray() const { return logArray_; }
    const std::optional<std::string>& logString() const { return logString_; }
    const std::string& logName() const { return logName_; }
    std::shared_ptr<ui::Button> feedbackButton() const { return feedbackButton_.lock(); }

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void mailComposeControllerDidFinish(mail::MailComposeViewController& controller, mail::MailComposeResult result,
                                        const std::optional<std::string>& error) override;

    void rightBtnTouched();
    void displayMailPicker();

private:
    void initNavigationBar();
    void loadComponents();
    void setNavigationBarTitlle();
    void readCurrentLogFile();
    void showEmptyState();

    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> backgroundView_;
    std::vector<std::string> logArray_;
    std::optional<std::string> logString_;
    std::string logName_;
    std::weak_ptr<ui::Button> feedbackButton_;
};
