#pragma once
#include <map>
#include <string>

namespace core::supernode {

// Splits the target of a request line, as the local servers read it: one
// leading "/" of "//" is dropped and the path normalised in url, path is
// url before "?" or "#", params the decoded query. False when the path or a
// decoded query key or value holds a NUL byte, which could cut a file name
// or URL short further on.
bool ParseRequestTarget(std::string& url, std::string& path, std::map<std::string, std::string>& params);

}  // namespace core::supernode
