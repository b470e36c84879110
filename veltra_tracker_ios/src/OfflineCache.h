#pragma once
#include <sys/types.h>

#include <string>

namespace veltra {

struct MsgKind;

// The folder under which "Unsent/" lives: the cache root setting, else the
// application's Documents directory.
std::string documentsPath();

// Creates every directory of path with mode; existing ones are no error,
// and the first other failure ends the walk.
void makeDirs(const std::string& path, mode_t mode);

// Files of unsent reports, one encoded request per file, at
// Unsent/<kind folder>/<priority>/<ext>/<milliseconds>.
class OfflineCache {
public:
    // What reading one cache file found.
    enum class ReadResult {
        Read,        // bytes hold the whole file
        Gone,        // no longer there (sent and deleted by another pass)
        Busy,        // could not be read just now (out of descriptors or memory); try later
        Unreadable,  // there, but can never be read: not a regular file, no permission, an I/O error
    };

    // The directory of one kind, priority and ext, without a trailing "/".
    static std::string directory(const MsgKind& kind, int priority, int ext);
    // Writes bytes to a new file named after the current millisecond (with
    // "_1", "_2" ... when that name is taken), whole or not at all: the file
    // appears under its name only once written. The path, or "" on failure.
    static std::string writeNewFile(const std::string& directory, const std::string& bytes);
    // Names the scans skip (files being written).
    static bool isHidden(const std::string& name);
    // Reads a whole cache file without blocking: a FIFO or a device in the
    // folder must not stall the pass.
    static ReadResult read(const std::string& path, std::string& bytes);
    // Removes the partial files of writes that a kill cut short, in every
    // kind's folders. A partial file whose writer is still running (another
    // process, or this one) is left alone.
    static void removeLeftoverPartials();
    // Moves a file that does not hold a complete request out of the scanned
    // folders, into Unsent/Unreadable/.
    static void moveAside(const std::string& path, const MsgKind& kind, int priority, int ext);
};

}  // namespace veltra
