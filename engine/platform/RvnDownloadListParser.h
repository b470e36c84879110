#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/RvnDownloadItem.h"

// Reads the engine's download list document (a "resources" element with one
// "resource" element per task, one child element per item member) and
// applies it to a list, event by event in document order:
// - "resources" begins: the list is emptied;
// - "resource" begins: a new item starts;
// - text is gathered; the end of "state", "type" or "resources" leaves the
//   gathered text in place, so it runs on into the next element's value;
// - "resource" ends: the item joins the list and the gathered text is cleared;
// - any other element ends: its gathered text is stored into the current
//   item's member of that name (unknown names and text outside an item are
//   dropped) and the gathered text is cleared.
class RvnDownloadListParser {
public:
    // The list after the document, or nullopt when the text is not a
    // well-formed document (then nothing of it applies). Documents nested
    // deeper than the XML reader's limit (100 elements) count as not
    // well-formed. Bytes that are not UTF-8 are carried over unchanged.
    static std::optional<std::vector<RvnDownloadItem>> apply(const std::string& document,
                                                             std::vector<RvnDownloadItem> items);
};
