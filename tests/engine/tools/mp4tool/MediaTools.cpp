#include "MediaTools.h"

#include <sstream>

#include "tests/support/TestSupport.h"

namespace mp4tooltest {
namespace {

constexpr size_t kPacketSize = 188;
const std::string kAud = std::string("\x00\x00\x00\x01\x09", 5);

std::string quoted(const std::filesystem::path& file) { return "'" + file.string() + "'"; }

// Rewrites one video packet that starts a PES packet with a leading AUD.
bool dropLeadingAud(std::string& packet) {
    auto byteAt = [&](size_t i) { return static_cast<uint8_t>(packet[i]); };
    bool hasAdaptation = (byteAt(3) & 0x20) != 0;
    size_t payload = hasAdaptation ? 5 + byteAt(4) : 4;
    if (payload + 9 > kPacketSize || packet.compare(payload, 4, std::string("\x00\x00\x01\xE0", 4)) != 0) return false;
    size_t es = payload + 9 + byteAt(payload + 8);
    if (es + 6 > kPacketSize || packet.compare(es, 5, kAud) != 0) return false;
    packet.erase(es, 6);
    size_t pesLength = (byteAt(payload + 4) << 8) | byteAt(payload + 5);
    if (pesLength != 0) {
        pesLength -= 6;
        packet[payload + 4] = static_cast<char>(pesLength >> 8);
        packet[payload + 5] = static_cast<char>(pesLength);
    }
    std::string stuffing;
    if (!hasAdaptation) {
        packet[3] = static_cast<char>(byteAt(3) | 0x20);
        stuffing = std::string("\x05\x00\xFF\xFF\xFF\xFF", 6);
        packet.insert(4, stuffing);
    } else if (byteAt(4) == 0) {
        packet[4] = 6;
        packet.insert(5, std::string("\x00\xFF\xFF\xFF\xFF\xFF", 6));
    } else {
        size_t end = 5 + byteAt(4);
        packet[4] = static_cast<char>(byteAt(4) + 6);
        packet.insert(end, std::string(6, '\xFF'));
    }
    return true;
}

}  // namespace

bool makeSegment(const std::filesystem::path& file, int sampleRate) {
    std::ostringstream command;
    command << "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25"
            << " -f lavfi -i sine=frequency=440:sample_rate=" << sampleRate
            << " -t 10 -c:v libx264 -preset veryfast -bf 0 -g 50 -pix_fmt yuv420p"
            << " -c:a aac -ac 2 -b:a 96k -f mpegts " << quoted(file);
    return testsupport::runCommand(command.str()) == 0;
}

std::map<std::string, int> countFrames(const std::filesystem::path& file) {
    std::string output;
    testsupport::runCommand(
        "ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames"
        " -of csv=p=0 " +
            quoted(file),
        &output);
    std::map<std::string, int> counts;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        counts[line.substr(0, comma)] = std::stoi(line.substr(comma + 1));
    }
    return counts;
}

std::string decodeErrors(const std::filesystem::path& file) {
    std::string output;
    testsupport::runCommand("ffmpeg -nostdin -v error -i " + quoted(file) + " -f null - 2>&1", &output);
    return output;
}

std::string removeAccessUnitDelimiters(const std::string& ts, int* removed) {
    std::string out;
    int count = 0;
    for (size_t at = 0; at + kPacketSize <= ts.size(); at += kPacketSize) {
        std::string packet = ts.substr(at, kPacketSize);
        bool unitStart = (static_cast<uint8_t>(packet[1]) & 0x40) != 0;
        bool hasPayload = (static_cast<uint8_t>(packet[3]) & 0x10) != 0;
        if (unitStart && hasPayload && dropLeadingAud(packet)) ++count;
        out += packet;
    }
    if (removed != nullptr) *removed = count;
    return out;
}

int countAccessUnitDelimiters(const std::string& bytes) {
    int count = 0;
    for (size_t at = bytes.find(kAud.substr(1)); at != std::string::npos; at = bytes.find(kAud.substr(1), at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace mp4tooltest
