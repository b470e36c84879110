#include "engine/core/common/FileVersion.h"

#include "engine/core/common/ContentRange.h"

namespace core::common {

namespace {

bool IsWeakTag(const std::string& tag) { return tag.rfind("W/", 0) == 0; }

std::string Field(const FileVersion::Headers& headers, const char* name) {
    const auto field = headers.find(name);
    return field == headers.end() ? "" : field->second;
}

// Fields that only one side names say nothing either way.
bool SameWhereBothName(const std::string& held, const std::string& answer) {
    return held.empty() || answer.empty() || held == answer;
}

}  // namespace

FileVersion FileVersion::Of(const Headers& answer) { return {Field(answer, "etag"), Field(answer, "last-modified")}; }

bool FileVersion::HasStrongTag() const { return !etag.empty() && !IsWeakTag(etag); }

std::string FileVersion::IfRange() const {
    if (HasStrongTag()) return etag;
    return etag.empty() ? lastModified : "";
}

bool FileVersion::SameAs(const FileVersion& answer) const {
    if (HasStrongTag() && answer.HasStrongTag()) return etag == answer.etag;
    return SameWhereBothName(etag, answer.etag) && SameWhereBothName(lastModified, answer.lastModified);
}

bool FileVersion::ContinuedBy(const Headers& answer, int64_t held, int64_t size) const {
    ContentRange range;
    if (!ContentRange::Parse(Field(answer, "content-range"), range) || range.first != held) return false;
    if (held == 0) return true;  // nothing to splice onto
    if (size >= 0 && range.total != size) return false;
    return SameAs(Of(answer));
}

}  // namespace core::common
