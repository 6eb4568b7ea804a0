/*
 * Tests the text files. TextWriter writes every line feed as CR LF, including line feeds that come
 * from format arguments, and a failure stays with the writer and is returned by later calls and by
 * Close. TextReader returns each line with a single "\n" ending, even when a CR LF pair is split
 * between two read blocks.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "support/test_support.h"

namespace kestav::io {
namespace {

class TextFileTest : public testing::TempDirTest {
 protected:
  void TearDown() override {
    os::DisarmFault();
    TempDirTest::TearDown();
  }

  // Reads to the end of the file, then checks that reaching the end left the status ok.
  std::vector<std::string> Lines(const std::string& bytes) {
    testing::WriteText(Path("in.txt"), bytes);
    TextReader in;
    EXPECT_TRUE(in.Open(Path("in.txt")).ok());
    std::vector<std::string> lines;
    std::string line;
    while (in.ReadLine(&line)) lines.push_back(line);
    EXPECT_TRUE(in.status().ok());
    return lines;
  }
};

TEST_F(TextFileTest, WritesEveryLineFeedAsCrLf) {
  TextWriter out;
  ASSERT_TRUE(out.Create(Path("out.txt")).ok());
  out.Printf("a=%d\n\n", 5);
  out.Printf("%s|%0.1f\n", "two\nlines", -0.05);  // line feeds of arguments too
  out.Write("plain\n");
  ASSERT_TRUE(out.Close().ok());
  EXPECT_EQ(testing::ReadText(Path("out.txt")), "a=5\r\n\r\ntwo\r\nlines|-0.1\r\nplain\r\n");
}

TEST_F(TextFileTest, AFailedWriteIsReportedByCloseAndStops) {
  TextWriter out;
  ASSERT_TRUE(out.Create(Path("out.txt")).ok());
  os::ArmFault({os::Call::kWrite, 1, ENOSPC});
  // With ENOSPC injected on the first write, this line cannot be written.
  out.Printf("%s\n", std::string(100, 'x').c_str());
  Status s = out.Close();
  EXPECT_EQ(s.fault(), Fault::kWriteFailed);
  EXPECT_EQ(s.error_number(), ENOSPC);
  // The failure stays: later calls return the same fault.
  EXPECT_EQ(out.Printf("more\n").fault(), Fault::kWriteFailed);

  TextWriter nowhere;
  EXPECT_EQ(nowhere.Create(Path("missing/out.txt")).fault(), Fault::kCannotCreate);
  // A failed Create also makes every later call fail.
  EXPECT_EQ(nowhere.Printf("x\n").fault(), Fault::kCannotCreate);
}

TEST_F(TextFileTest, ReadsLinesAcrossBlockBoundaries) {
  // CR LF pairs split between two read blocks still give one line end.
  std::string text;
  std::vector<std::string> expected;
  // About 200000 bytes of lines that differ in length by i % 13, so CR LF pairs fall at many
  // offsets, some on a block boundary.
  for (int i = 0; text.size() < 200000; ++i) {
    std::string line = "line" + std::to_string(i) + std::string(i % 13, '.');
    text += line + "\r\n";
    expected.push_back(line + "\n");
  }
  EXPECT_EQ(Lines(text), expected);
}

}  // namespace
}  // namespace kestav::io
