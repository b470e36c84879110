#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace mail {

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposeViewController;

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposeViewController& controller, MailComposeResult result,
                                                const std::optional<std::string>& error) {}
};

// The mail composer. Sending writes the mail as an RFC 5322 message (a .eml
// file, attachments as MIME parts) into the outbox folder of the mail
// account; without an account (no outbox set) mail cannot be sent.
class MailComposeViewController : public ui::ViewController {
public:
    struct Attachment {
        std::string data;
        std::string mimeType;
        std::string fileName;
    };

    // The account's outbox: WN_MAIL_OUTBOX when set, else none until set.
    static std::optional<std::filesystem::path> outboxDirectory();
    static void setOutboxDirectory(std::optional<std::filesystem::path> directory);
    static bool canSendMail() { return outboxDirectory().has_value(); }

    // Non-owning; the delegate outlives the composer or clears itself.
    void setMailComposeDelegate(MailComposeViewControllerDelegate* delegate) { delegate_ = delegate; }
    MailComposeViewControllerDelegate* mailComposeDelegate() const { return delegate_; }

    void setSubject(const std::string& subject) { subject_ = subject; }
    const std::string& subject() const { return subject_; }
    // Each "Name<address>" or a bare address.
    void setToRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }
    const std::vector<std::string>& toRecipients() const { return recipients_; }
    void setMessageBody(const std::string& body, bool isHTML) {
        body_ = body;
        isHTML_ = isHTML;
    }
    void addAttachmentData(const std::string& data, const std::string& mimeType, const std::string& fileName);
    const std::vector<Attachment>& attachments() const { return attachments_; }

    // The message as it would be written.
    std::string messageText() const;
    // What the user's send and cancel buttons do: the delegate hears the result.
    // Sending returns the written file, none when it failed.
    std::optional<std::filesystem::path> send();
    void cancel();

private:
    MailComposeViewControllerDelegate* delegate_ = nullptr;
    std::string subject_;
    std::vector<std::string> recipients_;
    std::string body_;
    bool isHTML_ = false;
    std::vector<Attachment> attachments_;
};

}  // namespace mail
