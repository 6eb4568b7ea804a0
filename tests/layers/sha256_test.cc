// SHA-256 from the system's library: the published test vectors, whole and
// in pieces of every size, and the hexadecimal form.
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace kestav::hash {
namespace {

// Feeds the text in pieces of `piece` bytes, the last one shorter; a million bytes in pieces of 63
// make 15,873 full pieces and one of 1 byte, and empty text makes no Update call.
std::string DigestOf(const std::string& text, size_t piece) {
  Sha256 sha;
  for (size_t at = 0; at < text.size(); at += piece) {
    sha.Update(text.data() + at, std::min(piece, text.size() - at));
  }
  Digest digest;
  EXPECT_TRUE(sha.Finish(&digest));
  return ToHex(digest);
}

TEST(Sha256Test, PublishedVectors) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // One piece larger than every text, pieces of 63 that straddle the 64-byte blocks, and single
    // bytes.
    for (size_t piece : {size_t{1} << 20, size_t{63}, size_t{1}}) {
      // Byte-at-a-time is skipped only for the million-byte text.
      if (piece == 1 && c.text.size() > 1000) continue;
      EXPECT_EQ(DigestOf(c.text, piece), c.digest) << c.text.size() << " bytes in pieces of " << piece;
    }
  }
}

TEST(Sha256Test, StartsAnewAfterFinish) {
  Sha256 sha;
  Digest first, second;
  sha.Update("abc", 3);
  ASSERT_TRUE(sha.Finish(&first));
  // The second digest matches only if Finish reset the state, since just these three bytes follow
  // it.
  sha.Update("abc", 3);
  ASSERT_TRUE(sha.Finish(&second));
  EXPECT_EQ(first, second);
}

TEST(Sha256Test, HexadecimalForm) {
  Digest digest;
  // Uppercase input is accepted and comes back lowercase.
  ASSERT_TRUE(FromHex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", &digest));
  EXPECT_EQ(ToHex(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Empty, too short, non-hex and one byte too long are all refused.
  for (const char* bad : {"", "ba78", "zz7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad00"}) {
    EXPECT_FALSE(FromHex(bad, &digest)) << bad;
  }
}

}  // namespace
}  // namespace kestav::hash
