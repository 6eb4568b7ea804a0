// The diagnostic reading of layouts: what it reports, and that it reads the
// same values as the ordinary reading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "geo/layout_file.h"
#include "support/test_support.h"

namespace kestav::geo {
namespace {

const std::string kHead = "V1.0,N35 30.0000,E139 15.0000\r\n";

struct Case {
  const char* rule;
  std::string text;
  std::vector<LineFinding> findings;
};

// Each object line has at least 8 characters, so none of them is taken for a short line that ends
// the objects.
std::string Objects(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "o" + std::to_string(i) + ",100.0,200.0,0\n";
  return lines;
}

class LayoutDiagnosticsTest : public testing::TempDirTest {
 protected:
  // Reads `texts` as one table, the way two layouts make one gob.
  std::vector<std::vector<LineFinding>> Read(const std::vector<std::string>& texts,
                                               std::vector<LayoutObject>* table,
                                               bool diagnose) {
    // Every text goes to its own file but into the same table, so a later layout's objects follow
    // the earlier ones and share the 500-object limit. Findings are collected only when
    // diagnosing; otherwise nullptr is passed. The reference point of each file is discarded.
    std::vector<std::vector<LineFinding>> findings(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string path = Path("layout" + std::to_string(i) + ".lay");
      testing::WriteText(path, texts[i]);
      ReferencePoint ref;
      EXPECT_TRUE(ReadLayoutFile(path, &ref, table, diagnose ? &findings[i] : nullptr).ok());
    }
    return findings;
  }
};

// The doubles are compared by their bytes, so 0.0 against -0.0, or one NaN against another, counts
// as a difference.
void ExpectSameObjects(const std::vector<LayoutObject>& a, const std::vector<LayoutObject>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    for (auto field : {&LayoutObject::latitude, &LayoutObject::longitude, &LayoutObject::heading,
                       &LayoutObject::east, &LayoutObject::north}) {
      EXPECT_EQ(std::memcmp(&(a[i].*field), &(b[i].*field), sizeof(double)), 0) << i;
    }
  }
}

TEST_F(LayoutDiagnosticsTest, ReportsWhatTheRulesTakeSilently) {
  // "hut,1.0,2.0,3.0," is 16 characters, and 238 more make 254. Because no newline follows,
  // "tower,4,5,6" is read as a line of its own.
  const std::string full = "hut,1.0,2.0,3.0," + std::string(238, 'z');  // 254 characters
  const Case cases[] = {
      {"a sound layout", kHead + "mast,0.0,0.0,-45.0\r\nhut 100,50,90\r\n\r\n", {}},
      {"a field that is no number", kHead + "hangar,abc,0,0\n",
       {{2, "east offset 'abc' is not a number; read as 0"}}},
      {"a number followed by more", kHead + "n,1e2,-2.5x,+.5\n",
       {{2, "north offset '-2.5x' is not a number as a whole; read as -2.5"}}},
      {"a missing field", kHead + "hut,10.0,20.0\n", {{2, "no heading; read as 0"}}},
      {"a blank line before more objects", kHead + "a,1,2,3\n\nb,4,5,6\nc,7,8,9\n",
       {{3, "a blank line ends the objects; the 2 lines after it are not read"}}},
      {"a short line", kHead + "a,1,2,3\na,1,2\n",
       {{3, "a line of fewer than 8 characters ends the objects; it is not read"}}},
      {"more than 500 objects", kHead + Objects(600),
       {{502, "a layout holds at most 500 objects; this one and the 99 after it are dropped"}}},
      {"a long name", kHead + std::string(70, 'x') + ",1.0,2.0,3.0\n",
       {{2, "name of 70 characters; cut to its first 63"}}},
      {"a nameless object", kHead + ",10,20,30\nhut,1,2,3\n",
       {{2, "no name; a gob's readers stop at a nameless object, so it and every object "
            "after it are lost from the gob"}}},
      {"a latitude beyond the pole", "V1.0,N95 30.0000,E139 15.0000\nhut,0,0,0\n",
       {{1, "reference latitude 95.5 is outside -90 to 90"},
        {2, "latitude 95.5 is outside -90 to 90"}}},
      {"a longitude beyond 180, which a gob stores wrapped", kHead + "far,9000000,0,0\n",
       {{2, "longitude 238.5582768 lies past the 180th meridian; a gob stores it as -121.4417232",
         true}}},
      {"no reference point", "hello world\n",
       {{1, "the reference point does not parse (latitude 'world' is not N or S followed by "
            "degrees; no latitude minutes; no longitude; no longitude minutes); read as 0, 0"},
        {0, "the layout holds no objects"}}},
      {"a lowercase hemisphere", "V1.0,s35 30.0000,E139 15.0000\nhut,0,0,0\n",
       {{1, "the reference point does not parse (latitude 's35' is not N or S followed by "
            "degrees); read as 35.5, 139.25"}}},
      {"a line split at 254 characters", kHead + full + "tower,4,5,6\n",
       {{2, "longer than 254 characters; the rest is read as a line of its own"}}},
  };
  // Each text is read twice, plainly and with diagnostics; the objects must match bit for bit, so
  // diagnosing never changes what is read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    std::vector<LayoutObject> plain, diagnosed;
    Read({c.text}, &plain, false);
    const auto findings = Read({c.text}, &diagnosed, true);
    ExpectSameObjects(plain, diagnosed);
    ASSERT_EQ(findings[0].size(), c.findings.size());
    for (size_t i = 0; i < c.findings.size(); ++i) {
      EXPECT_EQ(findings[0][i].line, c.findings[i].line);
      EXPECT_EQ(findings[0][i].text, c.findings[i].text);
      EXPECT_EQ(findings[0][i].warning_only, c.findings[i].warning_only);
    }
  }
}

// Two layouts fill one table: the second one's objects are dropped when the
// first one holds 500.
TEST_F(LayoutDiagnosticsTest, TwoLayoutsShareTheLimit) {
  std::vector<LayoutObject> plain, diagnosed;
  const std::vector<std::string> texts = {kHead + Objects(499), kHead + Objects(3)};
  Read(texts, &plain, false);
  const auto findings = Read(texts, &diagnosed, true);
  ExpectSameObjects(plain, diagnosed);
  ASSERT_EQ(diagnosed.size(), 500u);
  EXPECT_TRUE(findings[0].empty());
  ASSERT_EQ(findings[1].size(), 1u);
  EXPECT_EQ(findings[1][0].line, 3);
  EXPECT_EQ(findings[1][0].text,
            "a layout holds at most 500 objects; this one and the 1 after it are dropped");
}

}  // namespace
}  // namespace kestav::geo
