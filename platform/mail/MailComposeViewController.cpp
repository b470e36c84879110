#include "platform/mail/MailComposeViewController.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Hex.h"

namespace mail {
namespace {

std::mutex outboxMutex;
std::optional<std::optional<std::filesystem::path>> outboxSetting;  // unset: read the environment

bool isAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80 || c == '\r' || c == '\n') return false;
    return true;
}

// RFC 2047 encoded word for header texts that are not plain ASCII.
std::string headerText(const std::string& text) {
    if (isAscii(text)) return text;
    return "=?UTF-8?B?" + foundation::Base64::encodeText(text) + "?=";
}

// "Name<address>" -> "=?UTF-8?B?...?= <address>".
std::string mailbox(const std::string& recipient) {
    auto open = recipient.find('<');
    auto close = recipient.rfind('>');
    if (open == std::string::npos || close == std::string::npos || close < open) return recipient;
    auto name = recipient.substr(0, open);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    auto address = recipient.substr(open + 1, close - open - 1);
    if (name.empty()) return "<" + address + ">";
    return headerText(name) + " <" + address + ">";
}

// Base64 in lines of 76 characters.
std::string base64Lines(const std::string& bytes) {
    auto encoded = foundation::Base64::encodeText(bytes);
    std::string out;
    for (size_t at = 0; at < encoded.size(); at += 76) out += encoded.substr(at, 76) + "\r\n";
    return out;
}

// A quoted parameter value; RFC 2231 form for names that are not ASCII.
std::string fileNameParameter(const char* name, const std::string& value) {
    if (isAscii(value) && value.find('"') == std::string::npos) return std::string(name) + "=\"" + value + "\"";
    std::string encoded;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            foundation::Hex::append(encoded, c, true);
        }
    }
    return std::string(name) + "*=UTF-8''" + encoded;
}

}  // namespace

std::optional<std::filesystem::path> MailComposeViewController::outboxDirectory() {
    std::lock_guard lock(outboxMutex);
    if (outboxSetting) return *outboxSetting;
    const char* fromEnvironment = std::getenv("WN_MAIL_OUTBOX");
    if (fromEnvironment && *fromEnvironment) return std::filesystem::path(fromEnvironment);
    return std::nullopt;
}

void MailComposeViewController::setOutboxDirectory(std::optional<std::filesystem::path> directory) {
    std::lock_guard lock(outboxMutex);
    outboxSetting = std::move(directory);
}

void MailComposeViewController::addAttachmentData(const std::string& data, const std::string& mimeType,
                                                  const std::string& fileName) {
    attachments_.push_back({data, mimeType, fileName});
}

std::string MailComposeViewController::messageText() const {
    static std::atomic<unsigned> serial{0};
    const std::string boundary = "=_wn_mail_" + std::to_string(++serial) + "_" +
                                 std::to_string(static_cast<long long>(foundation::Date::now().secondsSince1970));
    std::string to;
    for (const auto& recipient : recipients_) to += (to.empty() ? "" : ", ") + mailbox(recipient);
    std::string text;
    text += "Date: " +
            foundation::DateFormatter("EEE, dd MMM yyyy HH:mm:ss Z", foundation::TimeZone::gmt(),
                                      foundation::Locale::named("en_US"))
                .string(foundation::Date::now()) +
            "\r\n";
    if (!to.empty()) text += "To: " + to + "\r\n";
    text += "Subject: " + headerText(subject_) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    text += "--" + boundary + "\r\n";
    text += std::string("Content-Type: ") + (isHTML_ ? "text/html" : "text/plain") + "; charset=utf-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n\r\n" + base64Lines(body_);
    for (const auto& attachment : attachments_) {
        text += "--" + boundary + "\r\n";
        text += "Content-Type: " + attachment.mimeType + "; " + fileNameParameter("name", attachment.fileName) + "\r\n";
        text += "Content-Disposition: attachment; " + fileNameParameter("filename", attachment.fileName) + "\r\n";
        text += "Content-Transfer-Encoding: base64\r\n\r\n" + base64Lines(attachment.data);
    }
    text += "--" + boundary + "--\r\n";
    return text;
}

std::optional<std::filesystem::path> MailComposeViewController::send() {
    auto outbox = outboxDirectory();
    std::optional<std::filesystem::path> written;
    if (outbox) {
        std::error_code error;
        std::filesystem::create_directories(*outbox, error);
        static std::atomic<unsigned> serial{0};
        auto file =
            *outbox / ("mail-" + std::to_string(static_cast<long long>(foundation::Date::now().secondsSince1970)) +
                       "-" + std::to_string(++serial) + ".eml");
        if (foundation::AtomicFile::write(file, messageText(), 0600)) written = file;
    }
    if (delegate_) {
        if (written)
            delegate_->mailComposeControllerDidFinish(*this, MailComposeResult::Sent, std::nullopt);
        else
            delegate_->mailComposeControllerDidFinish(*this, MailComposeResult::Failed, "the mail was not written");
    }
    return written;
}

void MailComposeViewController::cancel() {
    if (delegate_) delegate_->mailComposeControllerDidFinish(*this, MailComposeResult::Cancelled, std::nullopt);
}

}  // namespace mail
