#pragma once

namespace net {

// libcurl, opened when it is first used (CurlLibrary.cpp). A program that
// knows it will send requests soon opens it early, on a thread of its own,
// so its start does not wait for curl's thirty libraries.
struct CurlLibrary {
    static void openInBackground();
    // The address of one of curl's functions; a missing library or function
    // ends the process with the reason.
    static void* symbol(const char* name);
};

}  // namespace net
