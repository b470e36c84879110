#include "engine/core/supernode/HttpRequestTarget.h"

#include "engine/core/common/UrlParser.h"

namespace core::supernode {

bool ParseRequestTarget(std::string& url, std::string& path, std::map<std::string, std::string>& params) {
    if (url.compare(0, 2, "//") == 0) url.erase(0, 1);
    common::NormalizeUrlPath(url);
    const size_t end = url.find_first_of("?#");
    path = url.substr(0, end);
    params.clear();
    if (path.find('\0') != std::string::npos) return false;
    const size_t question = url.find('?');
    const size_t hash = url.find('#');
    if (question == std::string::npos || (hash != std::string::npos && hash < question) ||
        question + 1 >= url.size()) {
        return true;
    }
    const size_t queryEnd = hash == std::string::npos ? url.size() : hash;
    return common::ParseQuery(url.substr(question + 1, queryEnd - question - 1), params);
}

}  // namespace core::supernode
