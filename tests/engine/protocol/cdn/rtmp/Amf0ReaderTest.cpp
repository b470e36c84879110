#include "engine/protocol/cdn/rtmp/Amf0Reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/logic/rtlstream/AmfMetadataReader.h"
#include "engine/protocol/cdn/rtmp/Amf0Writer.h"

namespace protocol::cdn::rtmp {
namespace {

// An object with one member of each scalar kind, a long string, and a nested
// object whose members must not surface at the top.
std::vector<uint8_t> MixedObject() {
    std::vector<uint8_t> bytes;
    Amf0Writer writer(bytes);
    writer.BeginObject();
    writer.WritePropertyName("width");
    writer.WriteNumber(1280);
    writer.WritePropertyName("stereo");
    writer.WriteBoolean(false);
    writer.WritePropertyName("encoder");
    writer.WriteString("ours");
    writer.WritePropertyName("inner");
    writer.BeginObject();
    writer.WritePropertyName("height");
    writer.WriteNumber(720);
    writer.EndObject();
    writer.WritePropertyName("note");
    const std::string note = "long";
    for (uint8_t byte : {uint8_t{0x0C}, uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t(note.size())})
        bytes.push_back(byte);
    bytes.insert(bytes.end(), note.begin(), note.end());
    writer.EndObject();
    return bytes;
}

// The command reader keeps numbers and short strings as text; the metadata
// reader, built on the same walk, keeps every scalar with its kind.
TEST(Amf0ReaderTest, CommandsAndMetadataReadTheSameObjectThroughOneWalk) {
    const std::vector<uint8_t> bytes = MixedObject();
    std::map<std::string, std::string> members;
    Amf0Reader reader(bytes.data(), bytes.size());
    ASSERT_TRUE(reader.ReadObject(members));
    EXPECT_EQ(reader.Position(), reader.End());
    EXPECT_EQ(members, (std::map<std::string, std::string>{{"encoder", "ours"}, {"width", "1280"}}));

    logic::rtlstream::AmfMetadataReader meta;
    ASSERT_TRUE(meta.Read(bytes.data(), bytes.size()));
    EXPECT_EQ(meta.Number("width", 0), 1280);
    EXPECT_FALSE(meta.Boolean("stereo", true));
    EXPECT_EQ(meta.Text("encoder"), "ours");
    EXPECT_EQ(meta.Text("note"), "long");
    EXPECT_EQ(meta.Number("height", -1), -1) << "nested members stay hidden";
}

// Every cut of the object is refused by both, and the command reader leaves
// its position where the object began.
TEST(Amf0ReaderTest, EveryTruncationIsRefused) {
    const std::vector<uint8_t> bytes = MixedObject();
    for (size_t length = 0; length < bytes.size(); ++length) {
        std::map<std::string, std::string> members;
        Amf0Reader reader(bytes.data(), length);
        EXPECT_FALSE(reader.ReadObject(members)) << length;
        EXPECT_EQ(reader.Position(), bytes.data()) << length;
        logic::rtlstream::AmfMetadataReader meta;
        EXPECT_FALSE(meta.Read(bytes.data(), length)) << length;
    }
}

}  // namespace
}  // namespace protocol::cdn::rtmp
