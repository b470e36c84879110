#pragma once
#include <exception>

// The failures of the byte cursors. Each is a fixed text; the packet path
// turns them into the failure of the packet being read or written.
namespace rtmfplib {

class reader_overbound : public std::exception {
public:
    const char* what() const noexcept override { return "Reader overbound"; }
};

class writer_overbound : public std::exception {
public:
    const char* what() const noexcept override { return "Writer overbound"; }
};

class bit7var_overflow : public std::exception {
public:
    const char* what() const noexcept override { return "7 bit variable integar excceed expected size"; }
};

}  // namespace rtmfplib
