#include "packet_protection.h"

#include "byte_errors.h"
#include "byte_reader.h"
#include "byte_writer.h"

namespace rtmfplib {

namespace {

constexpr std::uint32_t own_hmac_length = 10;

bool sends_anything(std::uint8_t flags) {
    return flags & (protection_offer::send_always | protection_offer::send_on_request);
}

std::vector<std::uint8_t> vlus(std::initializer_list<std::uint32_t> values) {
    std::uint8_t buffer[16];
    byte_writer writer(buffer, sizeof buffer);
    for (const std::uint32_t v : values) writer.write_vlu32(v);
    return {buffer, buffer + writer.written()};
}

}  // namespace

// The length is always there: 0 exactly when the end sends no HMAC.
std::vector<std::uint8_t> hmac_option_value(const protection_offer& offer) {
    return vlus({offer.flags, sends_anything(offer.flags) ? offer.hmac_length : 0});
}

std::vector<std::uint8_t> sequence_option_value(const protection_offer& offer) { return vlus({offer.flags}); }

std::optional<protection_offer> read_hmac_option(const std::uint8_t* value, std::uint32_t length) {
    try {
        byte_reader reader(value, length);
        protection_offer offer;
        offer.flags = static_cast<std::uint8_t>(reader.read_vlu32() & 0x07);
        // An end that sends nothing names 0, or (leniently) no length.
        if (reader.remaining() > 0) offer.hmac_length = reader.read_vlu32();
        if (!sends_anything(offer.flags)) offer.hmac_length = 0;
        if (sends_anything(offer.flags) &&
            (offer.hmac_length < protection_offer::shortest_hmac || offer.hmac_length > protection_offer::longest_hmac))
            return std::nullopt;
        return offer;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<protection_offer> read_sequence_option(const std::uint8_t* value, std::uint32_t length) {
    try {
        byte_reader reader(value, length);
        protection_offer offer;
        offer.flags = static_cast<std::uint8_t>(reader.read_vlu32() & 0x07);
        return offer;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<negotiated_protection> negotiate_protection(const protection_offers& near, const protection_offers& far) {
    negotiated_protection result;
    if (near.hmac.sends_when(far.hmac.asks())) result.send.hmac_length = near.hmac.hmac_length;
    if (far.hmac.sends_when(near.hmac.asks())) result.receive.hmac_length = far.hmac.hmac_length;
    result.send.sequence_numbers = near.sequence.sends_when(far.sequence.asks());
    result.receive.sequence_numbers = far.sequence.sends_when(near.sequence.asks());
    // An end that asks requires: a session without it does not open.
    if (far.hmac.asks() && result.send.hmac_length == 0) return std::nullopt;
    if (far.sequence.asks() && !result.send.sequence_numbers) return std::nullopt;
    if (near.hmac.asks() && result.receive.hmac_length == 0) return std::nullopt;
    if (near.sequence.asks() && !result.receive.sequence_numbers) return std::nullopt;
    return result;
}

protection_offers own_protection_offers() {
    protection_offers offers;
    offers.hmac.flags = protection_offer::send_on_request;
    offers.hmac.hmac_length = own_hmac_length;
    offers.sequence.flags = protection_offer::send_on_request;
    return offers;
}

}  // namespace rtmfplib
