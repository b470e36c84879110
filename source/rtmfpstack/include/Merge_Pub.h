#pragma once
#include <exception>

#include "byte_errors.h"
#include "handler_failure.h"
#include "rtmfp_generate.h"

namespace rtmfplib::impl {

// What the stages that pack chunks into packets share.
struct Merge_Pub {
    // A chunk did not fit the room left in its packet.
    class chunk_out_fail : public std::exception {
    public:
        const char* what() const noexcept override { return "chunk out failure"; }
    };
};

// Runs fill, which writes chunks into a packet; a failure to write becomes
// the stage failure that costs the packet only.
template <class Fill>
void generating(Fill fill) {
    try {
        fill();
    } catch (const generate::generator_fail& failure) {
        throw data_generate_fail(failure.what());
    } catch (const writer_overbound& failure) {
        throw data_generate_fail(failure.what());
    } catch (const Merge_Pub::chunk_out_fail& failure) {
        throw data_generate_fail(failure.what());
    }
}

}  // namespace rtmfplib::impl
