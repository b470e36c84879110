#include "engine/platform/RvnDownloadItem.h"

#include <cctype>
#include <charconv>
#include <functional>
#include <limits>
#include <unordered_map>

namespace {

// Where the number in text begins: after leading white space and a "+".
const char* numberStart(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first != last && std::isspace(static_cast<unsigned char>(*first))) ++first;
    if (first != last && *first == '+') ++first;
    return first;
}

// The number at the start of text; anything after its digits is ignored,
// no digits give 0 and a value beyond the type's range clamps to its end.
template <typename Integer>
Integer leadingInteger(const std::string& text) {
    const char* first = numberStart(text);
    const char* last = text.data() + text.size();
    Integer value = 0;
    const std::errc error = std::from_chars(first, last, value).ec;
    if (error == std::errc::result_out_of_range)
        return *first == '-' ? std::numeric_limits<Integer>::min() : std::numeric_limits<Integer>::max();
    return error == std::errc() ? value : 0;
}

float leadingFloat(const std::string& text) {
    const char* first = numberStart(text);
    const char* last = text.data() + text.size();
    float value = 0;
    return std::from_chars(first, last, value).ec == std::errc() ? value : 0;
}

using Setter = std::function<void(RvnDownloadItem&, const std::string&)>;

Setter text(std::string RvnDownloadItem::*member) {
    return [member](RvnDownloadItem& item, const std::string& value) { item.*member = value; };
}

template <typename Integer>
Setter integer(Integer RvnDownloadItem::*member) {
    return [member](RvnDownloadItem& item, const std::string& value) { item.*member = leadingInteger<Integer>(value); };
}

Setter real(float RvnDownloadItem::*member) {
    return [member](RvnDownloadItem& item, const std::string& value) { item.*member = leadingFloat(value); };
}

const std::unordered_map<std::string, Setter>& setters() {
    static const std::unordered_map<std::string, Setter> table{
        {"apptag_", text(&RvnDownloadItem::apptag_)},
        {"taskid_", text(&RvnDownloadItem::taskid_)},
        {"state_", integer(&RvnDownloadItem::state_)},
        {"stateName_", text(&RvnDownloadItem::stateName_)},
        {"removedState_", integer(&RvnDownloadItem::removedState_)},
        {"priority_", integer(&RvnDownloadItem::priority_)},
        {"errorCode_", integer(&RvnDownloadItem::errorCode_)},
        {"url_", text(&RvnDownloadItem::url_)},
        {"filename_", text(&RvnDownloadItem::filename_)},
        {"filepathTmp_", text(&RvnDownloadItem::filepathTmp_)},
        {"filepath_", text(&RvnDownloadItem::filepath_)},
        {"createTime_", text(&RvnDownloadItem::createTime_)},
        {"progress_", real(&RvnDownloadItem::progress_)},
        {"finishedSize_", integer(&RvnDownloadItem::finishedSize_)},
        {"size_", integer(&RvnDownloadItem::size_)},
        {"fileext_", text(&RvnDownloadItem::fileext_)},
        {"downloadRate_", integer(&RvnDownloadItem::downloadRate_)},
        {"expireTime_", text(&RvnDownloadItem::expireTime_)},
        {"fileErrorCode_", integer(&RvnDownloadItem::fileErrorCode_)},
        {"base64Url_", text(&RvnDownloadItem::base64Url_)},
        {"other_", text(&RvnDownloadItem::other_)},
    };
    return table;
}

}  // namespace

bool RvnDownloadItem::setValue(const std::string& name, const std::string& text) {
    const auto found = setters().find(name);
    if (found == setters().end()) return false;
    found->second(*this, text);
    return true;
}
