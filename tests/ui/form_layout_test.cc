// The designed layout as the views take it: the tab order, the places of
// the group box's controls on the form, and the scaling to other dots per
// inch; and the program's directory as the window takes it from its path.
#include "ui/form_layout.h"

#include <gtest/gtest.h>

#include "ui/library_folder.h"

namespace kestav::ui {
namespace {

bool operator==(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

TEST(FormLayoutTest, TabOrderRunsThroughTheGroupBoxFirst) {
  EXPECT_EQ(FocusOrder(), (std::vector<ControlId>{ControlId::kListBox1, ControlId::kButton1,
                                                  ControlId::kButton2, ControlId::kButton3,
                                                  ControlId::kButton4}));
}

TEST(FormLayoutTest, PlacesOnTheFormAndScaled) {
  struct Case {
    ControlId id;
    int dpi;
    Rect expected;
  } cases[] = {
      {ControlId::kListBox1, 96, {40, 32, 145, 201}},   // inside the group box at 16, 8
      {ControlId::kButton1, 96, {40, 248, 145, 25}},
      {ControlId::kButton2, 96, {288, 272, 65, 25}},
      {ControlId::kListBox1, 144, {60, 48, 218, 302}},  // edges 277.5 and 349.5 round up
      {ControlId::kProgressBar1, 120, {270, 20, 171, 11}},
      {ControlId::kButton2, 192, {576, 544, 130, 50}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Scaled(RectInForm(c.id), c.dpi) == c.expected)
        << Design(c.id).name << " at " << c.dpi;
  }
  EXPECT_EQ(Scaled(kClientWidth, 144), 548);
  EXPECT_EQ(Scaled(kClientHeight, 144), 462);
  EXPECT_EQ(Scaled(kFontPixels, 144), 17);  // 16.5: half away from zero, as MulDiv
}

TEST(LibraryFolderTest, ProgramDirectoryEndsWithItsSeparator) {
  struct Case {
    const char *path, *expected;
    bool windows_only;
  } cases[] = {
      {"/opt/kestav/bin/kestav", "/opt/kestav/bin/", false},
      {"kestav", "", false},
      {"C:\\Games\\Sim\\kestav.exe", "C:\\Games\\Sim\\", true},
      {"C:kestav.exe", "C:", true},
      {"D:/Sim\\kestav.exe", "D:/Sim\\", true},
  };
  for (const Case& c : cases) {
#ifndef _WIN32
    if (c.windows_only) continue;
#endif
    EXPECT_EQ(DirectoryPart(c.path), c.expected) << c.path;
  }
}

}  // namespace
}  // namespace kestav::ui
