#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace core::common {

// The version of a file as its server named it in an answer: the entity tag
// as it came (weak "W/..." or strong) and the last change time. A download
// that holds the first bytes of one version asks the rest of that version
// only, and appends a partial answer only when it is of that version.
struct FileVersion {
    using Headers = std::map<std::string, std::string>;  // names lower-cased

    std::string etag;
    std::string lastModified;

    static FileVersion Of(const Headers& answer);
    bool Empty() const { return etag.empty() && lastModified.empty(); }
    bool operator==(const FileVersion&) const = default;  // the same texts
    bool HasStrongTag() const;

    // The "If-Range" of a request for the rest of a file of this version;
    // empty when none may be sent: a weak tag never guards a range, and the
    // date only stands in where the server named no tag at all.
    std::string IfRange() const;

    // Whether an answer of version `answer` is this version. A strong tag on
    // both sides decides alone (servers behind one name may differ in their
    // dates); otherwise every field that both name must be the same text.
    // With nothing to compare they count as one.
    bool SameAs(const FileVersion& answer) const;

    // Whether a partial answer continues the first `held` bytes of a file
    // of `size` bytes (-1: not known) and of this version: it starts right
    // after them, names the same total and the same version. Onto no bytes
    // at all, any answer from byte 0 fits.
    bool ContinuedBy(const Headers& answer, int64_t held, int64_t size) const;
};

}  // namespace core::common
