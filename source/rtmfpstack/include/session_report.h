#pragma once

namespace rtmfplib {
class Session;
namespace stack_if {
class stacknotify_sessconn;
}
}  // namespace rtmfplib

namespace rtmfplib::impl {

// Fills the interface's notice of an opened session from the session and
// its handshake: ids, peer ids, key components and the address it reports.
// false when the handshake is already gone and nothing can be reported.
bool fill_open_report(Session& session, stack_if::stacknotify_sessconn& report);

}  // namespace rtmfplib::impl
