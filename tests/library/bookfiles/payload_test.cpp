/*
 * These tests check the unpacking of payloads, which are four magic bytes followed by a zlib
 * stream. Bytes written out by hand pin down the result code and the partial output for good,
 * foreign, cut and damaged input, both from memory and through a byte source. The wrappers for
 * byte arrays, .qlc names and replies are held to the same codes, which they turn into exceptions
 * or pass-through. Larger payloads built with zlib cover the size cap and reading from a file on
 * several threads.
 */
#include "library/bookfiles/payload.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <thread>

#include "platform/filestream.h"
#include "support/test_support.h"

namespace {

// Takes two digits and one separator for each byte, hence the step of 3: "24 07 " gives 0x24 and
// 0x07. The last separator may be missing, and text that isn't hex makes std::stoi throw.
HBArray Hex(std::string_view text) {
  HBArray bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 3) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

HBArray Text(std::string_view text) { return HBArray(text.begin(), text.end()); }

// Builds the counterpart to InflatePayload with zlib itself, for contents too large to write out
// by hand.
HBArray Payload(const HBArray& content) {
  uLongf bound = compressBound(static_cast<uLong>(content.size()));
  HBArray out(4 + bound);
  out[0] = 0x24, out[1] = 0x07, out[2] = 0x02, out[3] = 0x20;
  // On entry bound is the room left after the magic, on return the length really used, which the
  // resize below then relies on.
  EXPECT_EQ(compress2(out.data() + 4, &bound, content.data(), static_cast<uLong>(content.size()), 6), Z_OK);
  out.resize(4 + bound);
  return out;
}

// Worked out from the format: the magic in little-endian order, then a zlib stream of "abc"
// either as one stored block (header 78 01, block 01 0003 FFFC, the bytes) or as zlib
// writes it, each ended by the Adler-32 sum 024D0127.
struct TCase {
  const char* name;
  const char* hex;
  TInflateResult result;
  // What the output holds afterwards, even on failure: "half a block" still delivers the "a" that
  // came before the end.
  const char* content;
};

// The damaged rows break one rule each. A zlib header read as a big-endian number must be a
// multiple of 31: 0x7801 is 31 * 991, 0x7802 is not. The block length 0003 must be followed by its
// complement FFFC, not FEFC. A wrong sum shows only at the end, when "abc" is already out.
const TCase kCases[] = {
    {"stored block", "24 07 02 20 78 01 01 03 00 FC FF 61 62 63 02 4D 01 27 ", TInflateResult::Ok, "abc"},
    {"fixed codes", "24 07 02 20 78 9C 4B 4C 4A 06 00 02 4D 01 27 ", TInflateResult::Ok, "abc"},
    {"bytes after the end", "24 07 02 20 78 9C 4B 4C 4A 06 00 02 4D 01 27 FF 00 13 ", TInflateResult::Ok, "abc"},
    {"big-endian magic", "20 02 07 24 78 9C 4B 4C 4A 06 00 02 4D 01 27 ", TInflateResult::NotPayload, ""},
    {"three bytes", "24 07 02 ", TInflateResult::NotPayload, ""},
    {"empty", "", TInflateResult::NotPayload, ""},
    {"magic alone", "24 07 02 20 ", TInflateResult::Truncated, ""},
    {"no checksum", "24 07 02 20 78 01 01 03 00 FC FF 61 62 63 ", TInflateResult::Truncated, "abc"},
    {"half a block", "24 07 02 20 78 01 01 03 00 FC FF 61 ", TInflateResult::Truncated, "a"},
    {"bad header check", "24 07 02 20 78 02 01 03 00 FC FF 61 62 63 02 4D 01 27 ", TInflateResult::Damaged, ""},
    {"bad block length", "24 07 02 20 78 01 01 03 00 FC FE 61 62 63 02 4D 01 27 ", TInflateResult::Damaged, ""},
    {"wrong checksum", "24 07 02 20 78 01 01 03 00 FC FF 61 62 63 02 4D 01 28 ", TInflateResult::Damaged, "abc"},
};

TEST(Payload, WorkedBytesAndDamage) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.name);
    HBArray input = Hex(c.hex);
    HBArray out;
    EXPECT_EQ(InflatePayload(input, out), c.result);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.content);

    // The same bytes through a byte source must give the same code and the same partial output as
    // from memory.
    TMemoryByteSource source(input);
    HBArray fromSource;
    EXPECT_EQ(InflatePayloadAt(source, 0, source.Size(), fromSource), c.result);
    EXPECT_EQ(fromSource, out);

    // The wrappers: no magic is an empty result; damage and early ends are errors, never
    // a short document.
    if (c.result == TInflateResult::Ok || c.result == TInflateResult::NotPayload) {
      EXPECT_EQ(DecompressBytes(input), Text(c.content));
    } else {
      // Written out instead of using EXPECT_THROW because the code carried by the exception is
      // compared too.
      try {
        DecompressBytes(input);
        ADD_FAILURE() << "no error";
      } catch (const EDecompressError& e) { EXPECT_EQ(e.Result(), c.result); }
    }
  }
}

TEST(Payload, InflatingStopsAtTheCap) {
  // One MiB of zeros packs into very few bytes, so the size of the input gives no hint of the
  // output.
  HBArray zeros(1 << 20, 0);
  HBArray payload = Payload(zeros);
  HBArray out;
  EXPECT_EQ(InflatePayload(payload, out, 1000), TInflateResult::TooLarge);
  EXPECT_EQ(out.size(), 1000u);
  out.clear();
  // The cap is inclusive: a content of exactly that size passes, while one byte less, as set
  // below, makes DecompressBytes throw.
  EXPECT_EQ(InflatePayload(payload, out, zeros.size()), TInflateResult::Ok);
  EXPECT_EQ(out, zeros);

  size_t saved = InflateCap();
  SetInflateCap(zeros.size() - 1);
  EXPECT_THROW(DecompressBytes(payload), EDecompressError);
  // The cap is a global setting, so it is put back for the rest of the program, and the same
  // payload then unpacks again.
  SetInflateCap(saved);
  EXPECT_EQ(DecompressBytes(payload), zeros);
}

// The name alone decides. "map.gif" keeps its bytes though they are a payload, "qlc" without a dot
// is no extension, and an empty "x.qlc" loses its ending without an error.
TEST(Payload, QlcNamesAndDamagedStreams) {
  HBArray abc = Hex("24 07 02 20 78 9C 4B 4C 4A 06 00 02 4D 01 27 ");
  struct {
    const char* name;
    HBArray bytes;
    const char* newName;
    HBArray newBytes;
  } cases[] = {
      {"Map.GIF.QLC", abc, "Map.GIF", Text("abc")},
      {"plan.gif.qlc", abc, "plan.gif", Text("abc")},
      {"map.gif", abc, "map.gif", abc},
      {"x.qlc", {}, "x", {}},
      {"qlc", abc, "qlc", abc},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Copies, since DecompressIfQlc changes both the bytes and the name in place.
    std::string name = c.name;
    HBArray bytes = c.bytes;
    DecompressIfQlc(bytes, name);
    EXPECT_EQ(name, c.newName);
    EXPECT_EQ(bytes, c.newBytes);
  }

  TMemoryStream damaged(Hex("24 07 02 20 78 9C 4B 4C 4A 06 "));
  TMemoryStream destination;
  EXPECT_THROW(QlcUnCompressStream(damaged, destination), EDecompressError);
  // A failed call leaves the source at its start, so the caller can still read the raw bytes.
  EXPECT_EQ(damaged.Position(), 0);
}

// A reply is unpacked when it is a payload; one that is not, or that unpacks to nothing,
// comes back as it was sent.
TEST(Payload, RepliesPassUnpackedOrAsTheyCame) {
  const HBArray abc = Hex("24 07 02 20 78 9C 4B 4C 4A 06 00 02 4D 01 27 ");
  // The magic followed by a zlib stream of no bytes (a stored empty final block).
  const HBArray nothing = Hex("24 07 02 20 78 01 01 00 00 FF FF 00 00 00 01 ");
  const HBArray plain = Hex("05 02 00 00 00 6F 6B ");
  struct {
    const char* name;
    HBArray reply;
    HBArray expected;
  } cases[] = {
      {"payload", abc, Text("abc")},
      {"plain reply", plain, plain},
      {"big-endian magic", Hex("20 02 07 24 78 9C 4B 4C 4A 06 00 02 4D 01 27 "),
       Hex("20 02 07 24 78 9C 4B 4C 4A 06 00 02 4D 01 27 ")},
      {"payload of nothing", nothing, nothing},
      {"empty", {}, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream reply(c.reply);
    // An odd position on purpose: the reply must be unpacked from its first byte, and its position
    // must still be 3 afterwards.
    reply.Seek(3);
    std::unique_ptr<TMemoryStream> out = DecompressReply(reply);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Bytes(), c.expected);
    EXPECT_EQ(out->Position(), 0);
    EXPECT_EQ(reply.Position(), 3);
  }
  TMemoryStream damaged(Hex("24 07 02 20 78 02 01 03 00 FC FF 61 62 63 02 4D 01 27 "));
  // The magic is there but the zlib header is bad, so this is an error and isn't passed on as a
  // plain reply.
  EXPECT_THROW(DecompressReply(damaged), EDecompressError);
  TMemoryStream large(Payload(HBArray(4096, 'x')));
  EXPECT_THROW(DecompressReply(large, 1000), EDecompressError);
}

// A record in the middle of a file, read with positioned reads by several threads at once,
// across many input chunks.
TEST(Payload, InflatesFromAFileRangeOnSeveralThreads) {
  // The fixed seed gives the same content in each run. About six bytes in seven are 'a', the
  // others random, so the payload shrinks but stays large.
  std::mt19937 random(7);
  HBArray content(300 * 1024);
  for (auto& b : content) b = static_cast<uint8_t>(random() % 7 == 0 ? random() : 'a');
  HBArray payload = Payload(content);
  // The four bytes of "HEAD" put the payload at offset 4, and "TAIL" gives the reads something to
  // run into.
  std::string file = "HEAD" + std::string(payload.begin(), payload.end()) + "TAIL";
  std::string path = quilltest::TestFolder() + "record.dat";
  quilltest::WriteFile(path, file);
  auto stream = plat::TFileStream::Open(path);
  ASSERT_TRUE(stream);
  TFileByteSource source(*stream);

  std::vector<std::thread> threads;
  // Sized before the threads start, so the vectors never move and each thread writes only to its
  // own slot.
  std::vector<HBArray> results(4);
  std::vector<TInflateResult> codes(4);
  for (int i = 0; i < 4; ++i) {
    // The index is captured by value, because the loop changes i while the threads run.
    threads.emplace_back(
        [&, i] { codes[i] = InflatePayloadAt(source, 4, static_cast<int64_t>(payload.size()), results[i]); });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(codes[i], TInflateResult::Ok);
    EXPECT_EQ(results[i], content);
  }

  HBArray out;
  // Ten bytes short cuts off the checksum and more. The range must hold even though the file goes
  // on behind it.
  EXPECT_EQ(InflatePayloadAt(source, 4, static_cast<int64_t>(payload.size()) - 10, out), TInflateResult::Truncated);
  out.clear();
  // Offset 0 starts with "HEAD" instead of the magic.
  EXPECT_EQ(InflatePayloadAt(source, 0, 100, out), TInflateResult::NotPayload);
  EXPECT_EQ(InflatePayloadAt(source, static_cast<int64_t>(file.size()) + 1, 10, out), TInflateResult::ReadFailed);
  // A length beyond the file is cut to the file; what follows the stream is ignored.
  out.clear();
  // Half the maximum, so that offset plus length still fits into an int64_t.
  EXPECT_EQ(InflatePayloadAt(source, 4, INT64_MAX / 2, out), TInflateResult::Ok);
  EXPECT_EQ(out, content);
}

}  // namespace
