#include "engine/core/supernode/HttpRequestTarget.h"

#include <string_view>

#include "engine/core/common/UrlParser.h"

namespace core::supernode {

bool ParseRequestTarget(std::string& url, std::string& path, std::map<std::string, std::string>& params) {
    if (url.compare(0, 2, "//") == 0) url.erase(0, 1);
    common::NormalizeUrlPath(url);
    const size_t end = common::FindQueryOrFragment(url);
    path.assign(url, 0, end);
    params.clear();
    if (path.find('\0') != std::string::npos) return false;
    // Only a "?" that comes before any "#" opens a query.
    if (end == std::string::npos || url[end] != '?') return true;
    const std::string_view rest = std::string_view(url).substr(end + 1);
    return common::ParseQuery(rest.substr(0, rest.find('#')), params);
}

}  // namespace core::supernode
