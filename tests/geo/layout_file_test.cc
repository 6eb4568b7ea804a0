/*
 * Tests the layout text reader. GetField splits a line into fields and ParseNumber reads one
 * decimal number; ReadLayoutFile takes the first line as a reference point and each later line as
 * a named object with east, north and heading, placing it at a latitude and longitude from that
 * reference. The fixture writes each case to a temporary file, so every case goes through the real
 * file reader. The full-table test calls ReadReferencePoint and then ReadLayoutObjects on one
 * TextReader, in that order. Numbers too large for a double, and positions that no encoding holds,
 * make the layout unreadable, and the error names the line.
 */
#include "geo/layout_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "geo/degrees_text.h"
#include "support/test_support.h"

namespace kestav::geo {
namespace {

// A comma or a blank each ends a field, so "N35 30.0000" gives two fields. Two separators in a row
// give an empty field, and an index past the last field gives "". The line end is not part of the
// last field: field 3 of "hut 1.0,2.0,3.0\r\n" is "3.0".
TEST(GetField, SplitsAtCommasAndBlanks) {
  const struct {
    const char* line;
    int n;
    const char* field;
  } cases[] = {
      {"V1.0,N35 30.0000,E139 15.0000", 0, "V1.0"},
      {"V1.0,N35 30.0000,E139 15.0000", 1, "N35"},
      {"V1.0,N35 30.0000,E139 15.0000", 2, "30.0000"},
      {"V1.0,N35 30.0000,E139 15.0000", 3, "E139"},
      {"V1.0,N35 30.0000,E139 15.0000", 4, "15.0000"},
      {"V1.0,N35 30.0000,E139 15.0000", 5, ""},
      {"a,,b", 1, ""},
      {"a,,b", 2, "b"},
      {"hut 1.0,2.0,3.0\r\n", 0, "hut"},
      {"hut 1.0,2.0,3.0\r\n", 3, "3.0"},
      {"hut,1.0\n", 1, "1.0"},
      {" hut", 0, ""},        // a leading blank ends an empty field 0
      {"a\tb,c", 0, "a\tb"},  // a tab is no separator
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    // The message prints the line and the field index, so a failure names its case.
    EXPECT_EQ(GetField(c.line, c.n), c.field) << c.line << " #" << c.n;
  }
}

// Numbers are decimal: digits with an optional point and exponent. Anything
// else that a C library would also read (nan, inf, hexadecimal) reads as 0,
// up to where the decimal number ends.
TEST(ParseNumber, ReadsDecimalNumbersOnly) {
  // Expected for exponents that overflow even long double. 1e4900 still fits a long double but not
  // a double.
  const long double inf = std::numeric_limits<long double>::infinity();
  const struct {
    const char* text;
    long double value;
    // Counts every character consumed, including a leading blank and a sign. " -3e2x" gives 5 and
    // stops at x; "1e+" gives 1, because an exponent without digits is not read.
    size_t length;  // of the number read
  } cases[] = {
      {"12.5", 12.5L, 4},     {" -3e2x", -300.0L, 5},  {"+.5", 0.5L, 3},
      {"7.", 7.0L, 2},        {"1e", 1.0L, 1},         {"1e+", 1.0L, 1},
      {"nan", 0, 0},          {"-nan", 0, 0},          {"inf", 0, 0},
      {"INFINITY", 0, 0},     {"0x1A", 0, 1},          {"0x1p4", 0, 1},
      {".", 0, 0},            {"-", 0, 0},             {"", 0, 0},
      {"1e400", 1e400L, 5},   {"-1e99999", -inf, 8},   {"1e-99999", 0, 8},
      {"0.00e999999", 0, 11}, {"000012", 12.0L, 6},    {"1e4900", 1e4900L, 6},
      {"05e5000", inf, 7},    {"1e4931", inf, 6},  // too large for a double either way
      {"0.000001e99999999999999999999", inf, 29},
  };
  for (const auto& c : cases) {
    char* end = nullptr;
    const long double value = ParseNumber(c.text, &end);
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.length) << c.text;
  }
  // -0 == 0 compares equal, so only signbit can show that the sign of zero is kept.
  EXPECT_TRUE(std::signbit(ParseNumber("-0")));
}

// Writes the text to layout.txt and reads it back. A null objects pointer reads only the reference
// point.
class LayoutFileTest : public testing::TempDirTest {
 protected:
  Status Read(const std::string& text, ReferencePoint* ref, std::vector<LayoutObject>* objects) {
    testing::WriteText(Path("layout.txt"), text);
    return ReadLayoutFile(Path("layout.txt"), ref, objects);
  }
};

// The degrees come after the hemisphere letter and the minutes are the next field. The value is
// degrees plus minutes / 60, for example 35 + 30/60 = 35.5, and it is negated only for an
// uppercase S or W.
TEST_F(LayoutFileTest, ReadsTheReferencePoint) {
  const struct {
    const char* first_line;
    double latitude, longitude;
  } cases[] = {
      {"V1.0,N35 30.0000,E139 15.0000\r\n", 35.5, 139.25},
      {"V1.0,S35 30.0000,W139 15.0000\n", -35.5, -139.25},
      {"V1.0,s35 30.0000,w139 15.0000", 35.5, 139.25},  // only uppercase is negative
      {"V1.0,45 30.0,E0 0", 5.5, 0},                     // no letter: the first digit is lost
      {"V1.0,N35 30.5x,E1 1e1\n", 35.50833333333333, 1.1666666666666667},
      // The minutes take part unrounded (rounded to double first, the
      // latitude would be 35.034909999999996).
      {"V1.0,N35 2.0946,E139 1.0595\n", 35.03491, 139.01765833333334},
      {"V1.0,,30.0,,\n", 0.5, 0},  // no degrees field
      {"\n", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_line);
    ReferencePoint ref;
    // ASSERT stops this case, so a failed read does not go on to compare an unset ref.
    ASSERT_TRUE(Read(c.first_line, &ref, nullptr).ok());
    // Exact comparison: the expected values are the bit-exact doubles that the reader must
    // produce.
    EXPECT_EQ(ref.latitude, c.latitude);
    EXPECT_EQ(ref.longitude, c.longitude);
  }
}

// A file starting with Ctrl-Z ends before its first line, so it counts as empty just like an empty
// file.
TEST_F(LayoutFileTest, AFileWithoutAFirstLineIsNotALayout) {
  for (const std::string text : {"", "\x1AV1.0,N35 30.0000,E139 15.0000\n"}) {
    ReferencePoint ref;
    std::vector<LayoutObject> objects;
    EXPECT_EQ(Read(text, &ref, &objects).fault(), Fault::kEmptyLayout);
  }
  ReferencePoint ref;
  EXPECT_EQ(ReadLayoutFile(Path("missing.txt"), &ref, nullptr).fault(), Fault::kCannotOpen);
}

// One expected object; east and north are offsets in metres from the reference.
struct Expected {
  std::string name;
  double east, north, heading;
};

TEST_F(LayoutFileTest, ReadsObjectLinesByTheLayoutRules) {
  const std::string head = "V1.0,N35 30.0000,E139 15.0000\r\n";
  // 254 characters without their line end, fields hut,1,2,3.
  const std::string full = "hut,1.0,2.0,3.0," + std::string(238, 'z');
  // Shows where lines end. full is 16 characters of fields plus 238 of z, which is 254 in all. In
  // "a longer line", the characters after those 254 are read as the next line, tower. In "the line
  // end after 254", the lone "\n" is a short line and ends the objects. A line of 8 characters
  // with its line end is read, 6 or 7 are too short. In "old hut" the blank splits the name, so
  // east reads "hut" as 0.
  const struct {
    const char* rule;
    std::string lines;
    std::vector<Expected> objects;
  } cases[] = {
      {"CR LF and LF alike", "hut,1.0,2.0,3.0\r\ntower,4,5,6\n",
       {{"hut", 1, 2, 3}, {"tower", 4, 5, 6}}},
      {"a blank separates like a comma", "hut 1.0,2.0,3.0\n", {{"hut", 1, 2, 3}}},
      {"8 characters are read, 6 end the objects", "a,1,2,3\na,1,2\nb,4,5,6\n",
       {{"a", 1, 2, 3}}},
      {"an empty line ends the objects", "a,1,2,3\r\n\r\nb,4,5,6\r\n", {{"a", 1, 2, 3}}},
      {"a last line without line end", "hut,1.0,2.0,3.0", {{"hut", 1, 2, 3}}},
      {"7 characters without line end are short", "a,1,2,3", {}},
      {"no heading field", "hut,10.0,20.0\n", {{"hut", 10, 20, 0}}},
      {"a blank in the name shifts the fields", "old hut,1.0,2.0,3.0\n", {{"old", 0, 1, 2}}},
      {"numbers stop at what cannot continue them", "n,1e2,-2.5x,+.5\n", {{"n", 100, -2.5, 0.5}}},
      {"headings are not normalised", "n,0,0,-45.5\nm,0,0,1000\n",
       {{"n", 0, 0, -45.5}, {"m", 0, 0, 1000}}},
      {"names keep 63 characters", std::string(70, 'x') + ",1.0,2.0,3.0\n",
       {{std::string(63, 'x'), 1, 2, 3}}},
      {"a longer line goes on as the next line", full + "tower,4,5,6\n",
       {{"hut", 1, 2, 3}, {"tower", 4, 5, 6}}},
      {"the line end after 254 characters is a short line", full + "\ntower,4,5,6\n",
       {{"hut", 1, 2, 3}}},
      {"CR is dropped anywhere", "hu\rt,1,2,3\r\r\n", {{"hut", 1, 2, 3}}},
      {"Ctrl-Z ends the file", "a,1,2,3\n\x1A" "b,4,5,6\n", {{"a", 1, 2, 3}}},
      {"Ctrl-Z inside a line", "hut,1,2,3\x1A,4\nb,4,5,6\n", {{"hut", 1, 2, 3}}},
      {"a NUL byte ends the line", std::string("ab\0,1,2,3,4\nc,4,5,6\n", 20), {}},
      {"a tab is part of the name", "hut\t1,2,3,4\n", {{"hut\t1", 2, 3, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    ReferencePoint ref;
    std::vector<LayoutObject> objects;
    // Every case shares the CR LF reference line head.
    ASSERT_TRUE(Read(head + c.lines, &ref, &objects).ok());
    // ASSERT makes sure the index loop below stays inside both vectors.
    ASSERT_EQ(objects.size(), c.objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
      EXPECT_EQ(objects[i].name, c.objects[i].name);
      EXPECT_EQ(objects[i].east, c.objects[i].east);
      EXPECT_EQ(objects[i].north, c.objects[i].north);
      EXPECT_EQ(objects[i].heading, c.objects[i].heading);
    }
  }
}

TEST_F(LayoutFileTest, PlacesObjectsWithOneRoundingToDouble) {
  // Product and sum in extended precision, then one rounding; in double
  // steps the positions would end in ...227 and ...969.
  const struct {
    // The offsets are in metres from the reference given on the first line.
    const char* text;
    double latitude, longitude;
  } cases[] = {
      {"V1.0,N0 0.0000,E139 15.0000\nhut,1408.1,0.0,0.0\n", 0.0, 139.2626491827823},
      {"V1.0,N35 30.0000,E139 15.0000\nhut,0.0,204.9,0.0\n", 35.50184377733896, 139.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ReferencePoint ref;
    std::vector<LayoutObject> objects;
    ASSERT_TRUE(Read(c.text, &ref, &objects).ok());
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].latitude, c.latitude);
    EXPECT_EQ(objects[0].longitude, c.longitude);
  }
}

TEST_F(LayoutFileTest, ReadsTheFirst500ObjectsAndPlacesThemFromTheReference) {
  std::string text = "V1.0,N35 30.0000,E139 15.0000\n";
  // 600 object lines, but only 500 objects are kept.
  for (int i = 0; i < 600; ++i) text += "o" + std::to_string(i) + ",100.0,200.0,0\n";
  ReferencePoint ref;
  std::vector<LayoutObject> objects;
  ASSERT_TRUE(Read(text, &ref, &objects).ok());
  ASSERT_EQ(objects.size(), 500u);
  EXPECT_EQ(objects.back().name, "o499");
  // 200 m north and 100 m east of N35 30', E139 15': the position that the
  // mission of such a layout prints.
  char printed[64];
  // WholeDegrees and DecimalMinutes split each position into the degrees and minutes that are
  // printed.
  std::snprintf(printed, sizeof printed, "%d %f %d %f", WholeDegrees(objects[0].latitude),
                DecimalMinutes(objects[0].latitude), WholeDegrees(objects[0].longitude),
                DecimalMinutes(objects[0].longitude));
  EXPECT_STREQ(printed, "35 30.107981 139 15.066206");

  // A full table reads no further line.
  std::vector<LayoutObject> more = objects;
  // A second reader opens the same file. ReadReferencePoint has to run first, to use up the first
  // line and set ref.
  io::TextReader in;
  ASSERT_TRUE(in.Open(Path("layout.txt")).ok());
  ASSERT_TRUE(ReadReferencePoint(in, &ref).ok());
  // more already holds 500 objects, so ReadLayoutObjects takes no line from the stream.
  ASSERT_TRUE(ReadLayoutObjects(in, ref, &more).ok());
  EXPECT_EQ(more.size(), 500u);
  std::string line;
  ASSERT_TRUE(in.ReadLine(&line));
  // The next line is still the first object line, and ReadLine keeps its "\n".
  EXPECT_EQ(line, "o0,100.0,200.0,0\n");
}

// A number too large for a double, or a position that no encoding holds,
// makes the layout unreadable, naming the line; so nothing infinite reaches
// a gob, layout or mission. nan and inf are no numbers and read as 0.
TEST_F(LayoutFileTest, RefusesNumbersAndPositionsBeyondRange) {
  const std::string head = "V1.0,N47 30.0000,E8 15.0000\n";
  const struct {
    std::string text;
    // A null reason means the layout must read.
    const char* reason;  // nullptr: read
  } cases[] = {
      {head + "hut,1e400,2.0,3.0\n", "line 2: east '1e400' is too large for a number"},
      {head + "hut,-1e99999,2.0,3.0\n", "line 2: east '-1e99999' is too large for a number"},
      {head + "ok,1,2,3\nhut,1.0,2.0,1e309\n", "line 3: heading '1e309' is too large for a number"},
      {"V1.0,N47 1e400,E8 15.0000\nhut,1,2,3\n",
       "line 1: latitude minutes '1e400' is too large for a number"},
      {"V1.0,N1e19 0,E8 0\nhut,1,2,3\n",
       "line 1: the reference latitude lies 2^63 degrees or more from 0, where no position is "
       "defined"},
      {"V1.0,N1.7e308 1e308,E8 0\n", "line 1: the reference latitude lies 2^63 degrees or more "
                                       "from 0, where no position is defined"},
      {head + "hut,1.0,1e300,3.0\n", "line 2: the object's latitude lies 2^63 degrees or more "
                                       "from 0, where no position is defined"},
      {head + "hut,1.0,nan,3.0\n", nullptr},
      {"V1.0,Nnan 30.0000,E8 15.0000\nhut,1,2,inf\n", nullptr},
      {head + "hut,1,2,1e300\n", nullptr},  // a finite heading of any size is read
  };
  for (const auto& c : cases) {
    ReferencePoint ref;
    std::vector<LayoutObject> objects;
    Status s = Read(c.text, &ref, &objects);
    if (!c.reason) {
      EXPECT_TRUE(s.ok()) << c.text << s.Describe();
      continue;
    }
    EXPECT_EQ(s.fault(), Fault::kBadLayout) << c.text;
    // Describe prefixes the reason with the file path and ": ".
    EXPECT_EQ(s.Describe(), Path("layout.txt") + ": " + c.reason);
  }
  ReferencePoint ref;
  std::vector<LayoutObject> objects;
  // nan is no number and reads as 0, so the latitude is 0 + 30/60 = 0.5 and north and heading are
  // 0.
  ASSERT_TRUE(Read("V1.0,Nnan 30.0000,E8 15.0000\nhut,1,nan,inf\n", &ref, &objects).ok());
  EXPECT_EQ(ref.latitude, 0.5);  // nan degrees read as 0
  EXPECT_EQ(objects[0].north, 0.0);
  EXPECT_EQ(objects[0].heading, 0.0);
}

}  // namespace
}  // namespace kestav::geo
