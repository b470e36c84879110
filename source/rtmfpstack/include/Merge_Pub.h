#pragma once
#include <exception>

namespace rtmfplib::impl {

// What the stages that pack chunks into packets share.
struct Merge_Pub {
    // A chunk did not fit the room left in its packet.
    class chunk_out_fail : public std::exception {
    public:
        const char* what() const noexcept override { return "chunk out failure"; }
    };
};

}  // namespace rtmfplib::impl
