// A recording's header as another player's file may hold it: numbers that do not fit their field
// and texts a refusal would show are refused in one line, never cut, wrapped or printed as they are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "replay/recording.h"

namespace br {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The usual reflected CRC-32, worked bit by bit: it starts from all ones and is inverted at the
// end, so an empty string gives 0. The test needs it to seal a changed header again, so that the
// reader gets past the checksum and judges the values.
uint32_t Crc32(const std::string& bytes) {
  uint32_t c = ~0u;
  // The bytes are taken as unsigned, since a negative char would be sign-extended and disturb the
  // upper bits of c.
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

TEST(RecordingHeaderValues, OutOfRangeNumbersAndUnshowableTextsAreRefusedInOneLine) {
  const std::string path = (fs::temp_directory_path() / ("br-header-" + std::to_string(::getpid()) + ".rec")).string();
  RecordingHeader header;
  header.version = "1.0";
  header.scene = "GameScene";
  header.prefs = {{"HS", 1200}};
  header.figures = {{"stuck_restarts", int64_t{0}}};
  header.content = {{"scenes/GameScene.json", "0123456789abcdef"}};
  {
    // The block ends the writer's life before the file is read back.
    RecordingWriter w;
    ASSERT_TRUE(w.Open(path, header));
    ASSERT_TRUE(w.WriteFrame({1, 1.0 / 60, {}}));
  }
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  uint32_t length;
  // The file begins with ten bytes that the test keeps as they are, then a four-byte length, the
  // header as JSON, its four-byte CRC and the frames. memcpy is used because offset 10 need not be
  // aligned for a uint32_t.
  std::memcpy(&length, bytes.data() + 10, 4);
  const json written = json::parse(bytes.substr(14, length));
  const std::string frames = bytes.substr(14 + length + 4);

  struct Case {
    const char* field;
    std::function<void(json&)> change;
  };
  // Each case spoils one field, and the refusal must quote that field's name. Several step texts,
  // such as those with a leading space, a sign, "0x" or trailing words, would get through a
  // lenient parser like strtoull. The NaN case has the right form and is refused for its value.
  const std::vector<Case> cases = {
      {"level", [](json& j) { j["level"] = 1e300; }},
      {"level", [](json& j) { j["level"] = 2.5; }},
      {"level", [](json& j) { j["level"] = 5000000000ll; }},
      {"seed", [](json& j) { j["seed"] = -1; }},
      {"seed", [](json& j) { j["seed"] = 1e30; }},
      {"prefs", [](json& j) { j["prefs"]["HS"] = 1e300; }},
      {"prefs", [](json& j) { j["prefs"]["HS"] = true; }},
      {"figures", [](json& j) { j["figures"][0][1] = 18446744073709551615ull; }},
      {"version", [](json& j) { j["version"] = "1.0\nplaying anyway"; }},
      {"content", [](json& j) { j["content"]["scenes/a\nb.json"] = "0123456789abcdef"; }},
      // The step's bits are sixteen hex digits and nothing else, as the writer puts them.
      {"frame_step_bits", [](json& j) { j["frame_step_bits"] = "-1"; }},
      {"frame_step_bits", [](json& j) { j["frame_step_bits"] = "zz"; }},
      {"frame_step_bits", [](json& j) { j["frame_step_bits"] = ""; }},
      {"frame_step_bits", [](json& j) { j["frame_step_bits"] = " 3f91111111111111"; }},
      {"frame_step_bits", [](json& j) { j["frame_step_bits"] = "3f91111111111111 "; }},
      {"frame_step_bits", [](json& j) { j["frame_step_bits"] = "0x3f91111111111111"; }},
      {"frame_step_bits", [](json& j) { j["frame_step_bits"] = "+3f9111111111111"; }},
      {"frame_step_bits", [](json& j) { j["frame_step_bits"] = "3f911111111111110"; }},
      {"frame_step_bits", [](json& j) { j["frame_step_bits"] = "3f91111111111111 and more"; }},
      {"frame_step_bits", [](json& j) { j["frame_step_bits"] = 4580160821035794432ull; }},
      {"frame_step_bits", [](json& j) { j["frame_step_bits"] = "7ff8000000000000"; }},  // NaN
  };
  for (const Case& c : cases) {
    // Each case starts from the header as written, so changes do not add up.
    json j = written;
    c.change(j);
    std::string text = j.dump();
    std::string file = bytes.substr(0, 10);
    // Length and checksum are worked out anew for the changed text. With the old ones the file
    // would be refused as damaged, and the field checks would go untested.
    uint32_t n = static_cast<uint32_t>(text.size()), crc = Crc32(text);
    file.append(reinterpret_cast<const char*>(&n), 4);
    file += text;
    file.append(reinterpret_cast<const char*>(&crc), 4);
    file += frames;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // reader opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    Recording rec;
    std::string error;
    EXPECT_FALSE(ReadRecording(path, rec, error)) << text;
    EXPECT_NE(error.find(std::string("\"") + c.field + "\""), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    // dump() stores a line break as an escape, but parsing turns it back into a real one. A
    // message that repeated such a text unchanged would run over two lines and fail here.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // The header as written still reads.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  Recording rec;
  std::string error;
  // This guards the cases above: if the file as first written did not read either, their refusals
  // would prove nothing.
  EXPECT_TRUE(ReadRecording(path, rec, error)) << error;
  EXPECT_EQ(rec.header.prefs.at("HS"), (std::variant<int, std::string>(1200)));
  fs::remove(path);
}

}  // namespace
}  // namespace br
