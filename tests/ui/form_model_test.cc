// The window's behaviour without a window: the form model driven as a view
// drives it, with a recording view, real libraries on disk and stand-ins
// for the batches. Runs on Linux and, under wine64, on Windows.
#include "ui/form_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "ops/batch.h"
#include "ops/repack.h"
#include "platform/os.h"
#include "platform/scratch_area.h"
#include "ui/library_folder.h"
#include "scenery.h"
#include "support/test_support.h"

namespace kestav::testing {
namespace {

using ui::FormModel;
using ui::FormReport;
using ui::FormState;
using ui::ReportIcon;

std::vector<std::string> EntryNames(const std::string& path) {
  const Bytes b = ReadBytes(path);
  std::vector<std::string> names;
  for (uint32_t i = 0; b.size() >= 24 && i < GetLE32(b, 12) && 24 + 32 * (i + 1) <= b.size(); ++i) {
    const char* name = reinterpret_cast<const char*>(b.data() + 24 + 32 * i + 12);
    names.emplace_back(name, strnlen(name, 20));
  }
  return names;
}

// A view that writes down what the model asked of it, in order.
class RecordingView : public ui::FormObserver {
 public:
  explicit RecordingView(FormModel& model) : model_(model) { model.SetObserver(this); }
  ~RecordingView() { model_.SetObserver(nullptr); }

  void ListChanged() override { events.push_back("list"); }
  void ButtonsChanged() override {
    events.push_back(model_.ButtonsEnabled() ? "buttons on" : "buttons off");
  }
  void ProgressChanged() override {
    events.push_back("bar " + std::to_string(model_.ProgressPosition()) + "/" +
                     std::to_string(model_.ProgressDrawnMaximum()));
  }
  void Repaint() override { events.push_back("repaint"); }
  void ShowReport(const FormReport& shown) override {
    events.push_back("report");
    report = shown;
    reports.push_back(shown.text);
    state_at_report = model_.state();
  }
  void StatesChanged() override { ++states_drawn; }
  bool Ask(const std::string& question) override {
    questions.push_back(question);
    return answer;
  }

  // The events without the repaints, which also come when time has passed.
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    std::copy_if(events.begin(), events.end(), std::back_inserter(steps),
                 [](const std::string& e) { return e != "repaint"; });
    return steps;
  }

  std::vector<std::string> events;
  FormReport report;
  std::vector<std::string> reports;
  int states_drawn = 0;
  std::vector<std::string> questions;
  bool answer = false;
  FormState state_at_report = FormState::kIdle;

 private:
  FormModel& model_;
};

class FormModelTest : public TempDirTest {
 protected:
  void Write(const std::string& name, const std::vector<std::string>& gobs) {
    WriteBytes(Path(name), NamedLibrary(gobs));
  }
  std::string ProgramDir() const { return dir() + "/"; }
  // The selection of the named items.
  static std::vector<bool> Selecting(const FormModel& model,
                                     const std::vector<std::string>& names) {
    std::vector<bool> selected;
    for (const std::string& item : model.Items()) {
      selected.push_back(std::find(names.begin(), names.end(), item) != names.end());
    }
    return selected;
  }
};

// By name, letters as capitals, as an NTFS folder returns them on Windows,
// wherever the files were made: the order decides which of two selected
// libraries wins a gob both hold.
TEST_F(FormModelTest, TheListIsSortedByName) {
  const std::vector<std::string> sorted = {"1.gsl",       "airfield.gsl", "B.gsl",  "Harbour.gsl",
                                           "harbour2.gsl", "second.gsl",  "Zulu.gsl", "_x.gsl"};
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) Write(*it, {"a00001.gob"});
  FormModel model(ProgramDir());
  model.Refresh();
  EXPECT_EQ(model.Items(), sorted);
}

TEST(ListedBeforeTest, OrdersByCapitalsThenBytes) {
  struct Case {
    const char *a, *b;
    bool before;
  } cases[] = {
      {"a.gsl", "B.gsl", true},    {"B.gsl", "a.gsl", false},  // case-insensitively
      {"Z.gsl", "_.gsl", true},                                // '_' sorts after the capitals
      {"A.gsl", "a.gsl", true},    {"a.gsl", "A.gsl", false},  // a tie: by the bytes
      {"a.gsl", "a.gsl", false},   {"ab.gsl", "AB.gsl.", true},
      {"x.gsl", "\xc3\xa9.gsl", true},                         // bytes of 0x80 and more last
  };
  for (const Case& c : cases) EXPECT_EQ(ui::ListedBefore(c.a, c.b), c.before) << c.a << " " << c.b;
}

TEST_F(FormModelTest, RefreshListsTheCustomLibraries) {
  Write("harbour.gsl", {"c00001.gob"});
  Write("b.GSL", {"b00001.gob"});
  Write("A.gsl", {"a00001.gob"});
  // Two names that differ in letter case alone, where the file system keeps both.
  const bool both_cases = !os::kWindows;
  if (both_cases) Write("a.gsl", {"a00002.gob"});
  Write("VELK.GSL", {"0a0001.gob"});  // the default library, in capitals
  std::filesystem::create_directory(Path("x.gsl"));
  for (const char* other : {"notes.txt", "c.gsl.bak", "gsl", "d.gs"}) WriteText(Path(other), "-");
  FormModel model(ProgramDir());
  RecordingView view(model);
  EXPECT_TRUE(model.Items().empty());  // until the first refresh

  model.Refresh();
  // By name, letter case aside, then byte by byte: the same order on every
  // file system, which is also the order in which a run adds them.
  EXPECT_EQ(model.Items(), both_cases
                              ? (std::vector<std::string>{"A.gsl", "a.gsl", "b.GSL", "harbour.gsl"})
                              : (std::vector<std::string>{"A.gsl", "b.GSL", "harbour.gsl"}));
  EXPECT_EQ(view.events, std::vector<std::string>{"list"});
  std::filesystem::remove(Path("a.gsl"));
  std::filesystem::remove(Path("harbour.gsl"));

  // Refresh reads the folder again; without the default library the
  // custom ones are still listed.
  std::filesystem::remove(Path("VELK.GSL"));
  std::filesystem::remove(Path("A.gsl"));
  model.Refresh();
  EXPECT_EQ(model.Items(), std::vector<std::string>{"b.GSL"});
}

TEST_F(FormModelTest, AddAndRemoveRunOverTheSelection) {
  const std::string kept = "\n\nThe previous velk.gsl is kept as velk.gsl.bak.";
  struct Case {
    const char* what;
    bool add;
    std::vector<std::string> velk_before, selected;
    std::string report;
    std::vector<std::string> velk_after;
    ReportIcon icon = ReportIcon::kInformation;
  } cases[] = {
      // The gob that Add replaces is named, and kept for Remove. The line
      // after the specified two counts each gob of velk.gsl once.
      {"add two of three", true, {"0a0001.gob", "0a0002.gob", "a00002.gob"}, {"A.gsl", "B.gsl"},
       "2 gob files processed\n\n8 gob areas inserted\n"
       "In velk.gsl: 7 added, 1 replaced, 0 already in place (8 gobs)" + kept +
           "\n\na00002.gob: the earlier gob is kept and comes back when A.gsl is removed",
       {"0a0001.gob", "0a0002.gob", "a00001.gob", "a00002.gob", "a00003.gob", "b00001.gob",
        "b00002.gob", "b00003.gob", "b00004.gob", "b00005.gob"}},
      // Every gob of a selected library counts, found in velk.gsl or not. A
      // velk.gsl without a record splits as it always did, and says that
      // nothing could be given back.
      {"remove, one library absent", false,
       {"0a0001.gob", "a00001.gob", "a00002.gob", "a00003.gob", "b00001.gob"},
       {"A.gsl", "C.gsl"},
       "2 gob files processed\n\n5 gob areas removed\n"
       "In velk.gsl: 3 removed, 0 put back, 0 left as they are, 2 not present (5 gobs)" + kept +
           "\n\nvelk.gsl keeps no record of layers, so nothing could be given back (gsltool "
           "layers velk.gsl --base CLEAN.gsl starts one from a clean copy)",
       {"0a0001.gob", "b00001.gob"}, ReportIcon::kWarning},
      {"nothing selected", true, {"0a0001.gob"}, {},
       "0 gob files processed\n\n0 gob areas inserted", {"0a0001.gob"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path("velk.gsl.bak"));
    std::filesystem::remove_all(Path("velk.gsl.kestav"));
    Write("velk.gsl", c.velk_before);
    Write("A.gsl", {"a00001.gob", "a00002.gob", "a00003.gob"});
    Write("B.gsl", {"b00001.gob", "b00002.gob", "b00003.gob", "b00004.gob", "b00005.gob"});
    Write("C.gsl", {"c00001.gob", "c00002.gob"});
    const Bytes velk_bytes = ReadBytes(Path("velk.gsl"));
    FormModel model(ProgramDir());
    model.Refresh();
    RecordingView view(model);
    const std::vector<bool> selected = Selecting(model, c.selected);
    c.add ? model.Add(selected) : model.Remove(selected);

    EXPECT_EQ(view.report.text, c.report);
    EXPECT_EQ(view.report.icon, c.icon);
    EXPECT_EQ(EntryNames(Path("velk.gsl")), c.velk_after);
    EXPECT_EQ(Exists(Path("velk.gsl.bak")), !c.selected.empty());
    if (!c.selected.empty()) {
      EXPECT_EQ(ReadBytes(Path("velk.gsl.bak")), velk_bytes);
    }
    EXPECT_EQ(model.ProgressMaximum(), 3);
    EXPECT_EQ(model.ProgressPosition(), 3);  // every item moves the bar; it stays full
    EXPECT_TRUE(model.ButtonsEnabled());
  }
}

// What a view sees of a run, from inside the batches: the buttons go off
// before the first library and on once the report is closed, the bar moves
// for every item, the window repaints before each library, cannot close,
// and takes no second run.
TEST_F(FormModelTest, AViewSeesTheRunStepByStep) {
  for (const char* name : {"A.gsl", "B.gsl", "C.gsl"}) Write(name, {"a00001.gob"});
  Write("velk.gsl", {});  // locked for each library
  FormModel model(ProgramDir());
  model.Refresh();
  RecordingView view(model);
  bool closable_in_run = true;
  auto batch = [&](const std::string& source, const std::string& target, const BatchProgress&) {
    view.events.push_back("run " + source.substr(ProgramDir().size()));
    EXPECT_EQ(target, Path("velk.gsl"));
    closable_in_run = closable_in_run && model.MayClose();
    model.Add({true, true, true});  // ignored: one run at a time
    BatchReport report;
    report.count = 4;
    return report;
  };
  model.SetBatchOperations(batch, batch);
  const std::string first = model.Items()[0], last = model.Items()[2];
  model.Remove({true, false, true});

  EXPECT_EQ(view.Steps(), (std::vector<std::string>{
                              "bar 0/3", "buttons off", "bar 1/3", "run " + first, "bar 2/3",
                              "bar 3/3", "run " + last, "report", "buttons on"}));
  for (size_t i = 1; i < view.events.size(); ++i) {
    if (view.events[i].rfind("run ", 0) == 0) {
      EXPECT_EQ(view.events[i - 1], "repaint");
    }
  }
  EXPECT_EQ(view.report.text, "2 gob files processed\n\n8 gob areas removed");
  EXPECT_EQ(view.state_at_report, FormState::kReporting);
  EXPECT_FALSE(closable_in_run);
  EXPECT_TRUE(model.MayClose());
}

// After a run filled the bar, an empty list sets the maximum to 0: the bar
// is drawn empty with one step, not as the busy animation of an empty range.
TEST_F(FormModelTest, AnEmptyListReportsNothingAndEmptiesTheBar) {
  Write("velk.gsl", {"0a0001.gob"});
  Write("A.gsl", {"a00001.gob"});
  FormModel model(ProgramDir());
  model.Refresh();
  RecordingView view(model);
  model.Add({false});
  EXPECT_EQ(model.ProgressPosition(), 1);
  std::filesystem::remove(Path("A.gsl"));
  model.Refresh();
  model.Remove({});
  EXPECT_EQ(view.report.text, "0 gob files processed\n\n0 gob areas removed");
  EXPECT_EQ(model.ProgressMaximum(), 0);
  EXPECT_EQ(model.ProgressDrawnMaximum(), 1);
  EXPECT_EQ(model.ProgressPosition(), 0);
}

// Libraries that cannot be processed count no gob, are named with the
// reason (alike ones on one line) and turn the icon into a warning; one
// whose batch throws does not end the run.
TEST_F(FormModelTest, LibrariesNotProcessedAreNamedWithTheReason) {
  Write("A.gsl", {"a00001.gob", "a00002.gob"});
  Write("B.gsl", {"b00001.gob"});
  FormModel model(ProgramDir());
  model.Refresh();
  RecordingView view(model);
  model.Add({true, true});  // no velk.gsl
  EXPECT_EQ(view.report.icon, ReportIcon::kWarning);
  const std::string names = model.Items()[0] + ", " + model.Items()[1];
  EXPECT_EQ(view.report.text, "2 gob files processed\n\n0 gob areas inserted\n\nNot processed:\n" +
                                  names + ": velk.gsl: cannot open: No such file or directory");

  Write("velk.gsl", {});  // locked for each library
  model.SetBatchOperations(
      [&](const std::string& source, const std::string&, const BatchProgress&) -> BatchReport {
        if (source == Path(model.Items()[0])) throw std::runtime_error("out of luck");
        BatchReport report;
        report.count = 7;
        return report;
      },
      nullptr);
  model.Add({true, true});
  EXPECT_EQ(view.report.text, "2 gob files processed\n\n7 gob areas inserted\n\nNot processed:\n" +
                                  model.Items()[0] + ": out of luck");
  EXPECT_TRUE(model.ButtonsEnabled());
}

// Another operation holds the scratch files for the whole run: each
// library waits, is named with the reason, and nothing changes.
TEST_F(FormModelTest, ScratchFilesHeldElsewhere) {
  Write("velk.gsl", {"0a0001.gob"});
  Write("A.gsl", {"a00001.gob"});
  const Bytes original = ReadBytes(Path("velk.gsl"));
  std::promise<void> held, done;
  std::thread holder([&] {
    fs::ScratchLock lock;
    EXPECT_TRUE(lock.Acquire(scratch_dir() + "/", std::chrono::seconds(5)).ok());
    held.set_value();
    done.get_future().wait();
  });
  held.get_future().wait();

  FormModel model(ProgramDir());
  model.SetLockWait(std::chrono::milliseconds(200));
  model.Refresh();
  RecordingView view(model);
  const auto started = std::chrono::steady_clock::now();
  model.Add({true});
  const auto waited = std::chrono::steady_clock::now() - started;
  done.set_value();
  holder.join();

  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_EQ(view.report.text,
            "1 gob files processed\n\n0 gob areas inserted\n\nNot processed:\n"
            "A.gsl: another operation is using the scratch files in " + scratch_dir());
  EXPECT_EQ(view.report.icon, ReportIcon::kWarning);
  EXPECT_EQ(ReadBytes(Path("velk.gsl")), original);
  EXPECT_TRUE(model.ButtonsEnabled());
}

// The report names what the record of layers did with single gobs: what
// Add replaced (ten at most, then where to see the rest), the gobs that two
// selected libraries both hold and which one won, what Remove put back, and
// what it left alone and why, with the warning icon for the last.
TEST_F(FormModelTest, TheReportNamesWhatTheRecordDid) {
  std::vector<TestGob> originals, a_gobs;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "1e06" + std::to_string(10 + i) + ".gob";
    originals.push_back(PatternGob(name, 40, static_cast<uint8_t>(i)));
    a_gobs.push_back(PatternGob(name, 50, static_cast<uint8_t>(100 + i)));
  }
  a_gobs.push_back(PatternGob("ab0001.gob", 20, 1));
  WriteBytes(Path("velk.gsl"), SceneryLibrary(originals));
  WriteBytes(Path("A.gsl"), SceneryLibrary(a_gobs));
  WriteBytes(Path("B.gsl"), SceneryLibrary({PatternGob("ab0001.gob", 30, 2)}));
  FormModel model(ProgramDir());
  model.Refresh();
  RecordingView view(model);
  std::string replaced;
  for (int i = 0; i < 10; ++i) {
    replaced += "\n1e06" + std::to_string(10 + i) +
                ".gob: the earlier gob is kept and comes back when A.gsl is removed";
  }
  // One run with both: the second in the list wins.
  const std::vector<bool> both = {true, true};
  model.Add(both);
  const std::string& text = view.report.text;
  EXPECT_NE(text.find(replaced + "\nand 2 more (gsltool layers velk.gsl)"), std::string::npos) << text;
  if (model.Items()[0] == "A.gsl") {
    EXPECT_NE(text.find("\n\nab0001.gob: A.gsl and B.gsl both hold it; B.gsl's won, and A.gsl's "
                        "comes back when B.gsl is removed"),
              std::string::npos) << text;
  } else {
    EXPECT_NE(text.find("\n\nab0001.gob: B.gsl and A.gsl both hold it; A.gsl's won"),
              std::string::npos) << text;
  }
  EXPECT_EQ(view.report.icon, ReportIcon::kInformation);

  // Another program changes a gob of A's; Remove leaves it and warns.
  WriteBytes(Path("other.gob"), SceneryLibrary({PatternGob("1e0610.gob", 8, 9)}));
  ASSERT_TRUE(Merge(Path("other.gob"), Path("velk.gsl")).status.ok());
  model.Remove(both);
  EXPECT_NE(view.report.text.find("\n\n1e0610.gob: left as it is: another program changed it "
                                  "since A.gsl put it in"),
            std::string::npos) << view.report.text;
  EXPECT_NE(view.report.text.find("\n1e0611.gob: put back the earlier gob"), std::string::npos);
  EXPECT_EQ(view.report.icon, ReportIcon::kWarning);
  auto held = HeldGobs(ReadBytes(Path("velk.gsl")));
  EXPECT_EQ(held.at("1e0611.gob").block, Pattern(40, 1));
  EXPECT_EQ(held.at("1e0610.gob").block, Pattern(8, 9));
  EXPECT_EQ(held.count("ab0001.gob"), 0u);
}

// Several libraries in one run: the report says what each gob of velk.gsl
// became, once, and its figures count each gob once.
TEST_F(FormModelTest, ARunOfSeveralLibrariesReportsTheEndState) {
  WriteBytes(Path("velk.gsl"), SceneryLibrary({PatternGob("1e0610.gob", 40, 1), PatternGob("1e0611.gob", 40, 2)}));
  const Bytes stock = ReadBytes(Path("velk.gsl"));
  WriteBytes(Path("A.gsl"), SceneryLibrary({PatternGob("1e0610.gob", 50, 3), PatternGob("ab0001.gob", 9, 4)}));
  WriteBytes(Path("B.gsl"), SceneryLibrary({PatternGob("1e0610.gob", 60, 5), PatternGob("ab0001.gob", 9, 6)}));
  FormModel model(ProgramDir());
  model.Refresh();
  RecordingView view(model);
  model.Add({true, true});
  EXPECT_NE(view.report.text.find("\nIn velk.gsl: 1 added, 1 replaced, 0 already in place (2 gobs)\n"),
            std::string::npos) << view.report.text;
  model.Remove({true, true});
  const std::string& text = view.report.text;
  EXPECT_NE(text.find("\nIn velk.gsl: 1 removed, 1 put back, 0 left as they are, 0 not present (2 gobs)\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("\n\n1e0610.gob: put back the earlier gob"), std::string::npos) << text;
  EXPECT_EQ(text.find("left as it is"), std::string::npos) << text;
  EXPECT_EQ(HeldGobs(ReadBytes(Path("velk.gsl"))), HeldGobs(stock));
}

// A velk.gsl that another tool wrote off the 32-byte grid: the window's Add
// names the problem and the fix; repacked, Add and Remove work and give the
// gobs back.
TEST_F(FormModelTest, AnOffGridLibraryIsRefusedUntilRepacked) {
  // Packed without padding, the later name first: taking 1e0610.gob out
  // would drop 64 bytes and cut 1e0611.gob's block.
  const Bytes a = Pattern(40, 1), b = Pattern(33, 2);
  Bytes data(8, 0);
  data.insert(data.end(), a.begin(), a.end());
  data.insert(data.end(), b.begin(), b.end());
  WriteBytes(Path("velk.gsl"), RawContainer({{96, 40, 40, "1e0610.gob"}, {136, 33, 33, "1e0611.gob"}}, data));
  const auto original = HeldGobs(ReadBytes(Path("velk.gsl")));
  WriteBytes(Path("A.gsl"), SceneryLibrary({PatternGob("1e0610.gob", 50, 3)}));
  FormModel model(ProgramDir());
  model.Refresh();
  RecordingView view(model);
  model.Add({true});
  EXPECT_NE(view.report.text.find("velk.gsl: it cannot be changed without damage: the block of "
                                  "entry 1 (1e0611.gob)"),
            std::string::npos) << view.report.text;
  EXPECT_NE(view.report.text.find("gsltool repack velk.gsl rewrites it"), std::string::npos);
  RepackReport repacked;
  ASSERT_TRUE(Repack(Path("velk.gsl"), false, &repacked).ok());
  EXPECT_TRUE(repacked.changed);
  model.Add({true});
  EXPECT_EQ(view.report.text.find("Not processed"), std::string::npos) << view.report.text;
  EXPECT_EQ(HeldGobs(ReadBytes(Path("velk.gsl"))).at("1e0610.gob").block, Pattern(50, 3));
  model.Remove({true});
  EXPECT_EQ(HeldGobs(ReadBytes(Path("velk.gsl"))), original);
}

// What the window shows beside each library, and in its tooltip, from the
// record of velk.gsl: one state a library, the first that applies.
TEST_F(FormModelTest, EachLibraryShowsItsStateFromTheRecord) {
  using layers::LayerState;
  const auto stock = SceneryLibrary({PatternGob("1e0610.gob", 40, 1), PatternGob("1e0611.gob", 40, 2),
                                     PatternGob("1e0612.gob", 40, 3)});
  struct Case {
    const char* what;
    std::function<void(FormModel&)> history;  // from stock velk.gsl, a.gsl and b.gsl
    std::string item;
    LayerState state;
    std::string tooltip_has;
  } cases[] = {
      {"not added", [](FormModel& m) { m.Refresh(); }, "a.gsl", LayerState::kNotAdded,
       "Not added (velk.gsl).\nAdd puts in 1 new gob and replaces 1 gob of velk.gsl (1e0610.gob)."},
      {"added", [](FormModel& m) { m.Refresh(); m.Add({true, false}); }, "a.gsl", LayerState::kAdded,
       "Added (velk.gsl).\nRemove takes out 1 gob and puts back the version it replaced of 1 gob."},
      {"partly covered", [](FormModel& m) { m.Refresh(); m.Add({true, true}); }, "a.gsl",
       LayerState::kCovered, "Added, partly covered by b.gsl (velk.gsl)."},
      {"its file changed",
       [this](FormModel& m) {
         m.Refresh();
         m.Add({true, false});
         WriteBytes(Path("a.gsl"), SceneryLibrary({PatternGob("1e0610.gob", 9, 9)}));
         m.Refresh();
       },
       "a.gsl", LayerState::kChanged, "Add again brings the new version."},
      {"its file is gone",
       [this](FormModel& m) {
         m.Refresh();
         m.Add({true, false});
         std::filesystem::remove(Path("a.gsl"));
         m.Refresh();
       },
       "a.gsl", LayerState::kFileGone, "Remove takes out what it put in; Add needs its file."},
      {"renamed: listed once, by its new name",
       [this](FormModel& m) {
         m.Refresh();
         m.Add({true, false});
         std::filesystem::rename(Path("a.gsl"), Path("a-v1.gsl"));
         m.Refresh();
       },
       "a-v1.gsl", LayerState::kAdded, "Added"},
      {"put in without a record",
       [this](FormModel& m) {
         m.Refresh();
         m.Add({true, false});  // a record now
         ASSERT_TRUE(Merge(Path("b.gsl"), Path("velk.gsl")).status.ok());
         m.Refresh();
       },
       "b.gsl", LayerState::kUnrecorded, "gsltool split --plain b.gsl velk.gsl takes them out"},
      {"the record cannot be read",
       [this](FormModel& m) {
         m.Refresh();
         m.Add({true, false});
         WriteText(Path("velk.gsl.kestav/record.json"), "{");
         m.Refresh();
       },
       "b.gsl", LayerState::kRecordProblem, "damaged record of layers: not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Path("velk.gsl.kestav"));
    for (const char* f : {"a.gsl", "a-v1.gsl", "b.gsl", "velk.gsl.bak"}) std::filesystem::remove(Path(f));
    WriteBytes(Path("velk.gsl"), stock);
    WriteBytes(Path("a.gsl"), SceneryLibrary({PatternGob("1e0610.gob", 50, 4), PatternGob("200000.gob", 8, 5)}));
    WriteBytes(Path("b.gsl"), SceneryLibrary({PatternGob("1e0610.gob", 60, 6), PatternGob("1e0611.gob", 40, 2)}));
    FormModel model(ProgramDir());
    RecordingView view(model);
    c.history(model);
    const auto& items = model.Items();
    const auto at = std::find(items.begin(), items.end(), c.item);
    ASSERT_NE(at, items.end());
    EXPECT_EQ(std::count(items.begin(), items.end(), "a.gsl") + std::count(items.begin(), items.end(), "a-v1.gsl"),
              1);  // a library is listed once
    const ui::ItemState& state = model.ItemStates().at(static_cast<size_t>(at - items.begin()));
    EXPECT_EQ(state.state, c.state);
    EXPECT_NE(state.tooltip.find(c.tooltip_has), std::string::npos) << state.tooltip;
  }
}

// A library whose file is gone stays listed under its recorded name: Add
// refuses it with the reason, Remove takes out what it put in.
TEST_F(FormModelTest, ALibraryWhoseFileIsGoneCanBeRemoved) {
  WriteBytes(Path("velk.gsl"), SceneryLibrary({PatternGob("1e0610.gob", 40, 1)}));
  const Bytes stock = ReadBytes(Path("velk.gsl"));
  WriteBytes(Path("a.gsl"), SceneryLibrary({PatternGob("1e0610.gob", 50, 4), PatternGob("200000.gob", 8, 5)}));
  FormModel model(ProgramDir());
  RecordingView view(model);
  model.Refresh();
  model.Add({true});
  std::filesystem::remove(Path("a.gsl"));
  model.Refresh();
  ASSERT_EQ(model.Items(), std::vector<std::string>{"a.gsl"});
  EXPECT_FALSE(model.ItemStates()[0].exists);
  model.Add({true});
  EXPECT_NE(view.report.text.find("Not processed:\na.gsl: its file is gone; Add needs it"),
            std::string::npos) << view.report.text;
  EXPECT_NE(model.RemovePreview({true}).find("Remove takes out 1 gob and puts back"), std::string::npos)
      << model.RemovePreview({true});
  model.Remove({true});
  EXPECT_EQ(HeldGobs(ReadBytes(Path("velk.gsl"))), HeldGobs(stock));
  EXPECT_EQ(model.ItemStates()[0].state, layers::LayerState::kNotAdded);
}

// The simulator's update puts a fresh velk.gsl in place: the window asks
// once, and adds the libraries again over it; removing them all then
// leaves the updated library. Declining marks them as no longer added.
TEST_F(FormModelTest, AfterTheSimulatorsUpdateTheLibrariesGoBackOnTop) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    std::filesystem::remove_all(Path("velk.gsl.kestav"));
    std::filesystem::remove(Path("velk.gsl.bak"));
    WriteBytes(Path("velk.gsl"), SceneryLibrary({PatternGob("1e0610.gob", 40, 1), PatternGob("1e0611.gob", 40, 2)}));
    WriteBytes(Path("a.gsl"), SceneryLibrary({PatternGob("1e0610.gob", 50, 4), PatternGob("200000.gob", 8, 5)}));
    WriteBytes(Path("b.gsl"), SceneryLibrary({PatternGob("1e0611.gob", 60, 6)}));
    FormModel model(ProgramDir());
    RecordingView view(model);
    view.answer = yes;
    model.Refresh();
    model.Add({true, true});
    // The update: new stock, other bytes for 1e0610.gob and a gob more.
    const Bytes updated = SceneryLibrary({PatternGob("1e0610.gob", 44, 7), PatternGob("1e0611.gob", 40, 2),
                                          PatternGob("1f0610.gob", 12, 8)});
    WriteBytes(Path("velk.gsl"), updated);
    model.Refresh();
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0].rfind("velk.gsl was replaced (by an update or a file check?): 2 custom "
                                      "libraries are no longer in it", 0),
              0u) << view.questions[0];
    if (yes) {
      EXPECT_EQ(view.report.text.rfind("2 gob files processed\n\n3 gob areas inserted", 0), 0u)
          << view.report.text;
      EXPECT_EQ(model.ItemStates()[0].state, layers::LayerState::kAdded);
      model.Remove({true, true});
      EXPECT_EQ(HeldGobs(ReadBytes(Path("velk.gsl"))), HeldGobs(updated));
    } else {
      EXPECT_EQ(ReadBytes(Path("velk.gsl")), updated);
      EXPECT_EQ(model.ItemStates()[0].state, layers::LayerState::kStale);
      model.Refresh();
      EXPECT_EQ(view.questions.size(), 1u);  // asked once
      model.Remove({true, true});  // takes nothing out
      EXPECT_EQ(ReadBytes(Path("velk.gsl")), updated);
      EXPECT_EQ(model.ItemStates()[0].state, layers::LayerState::kNotAdded);
    }
  }
}

#ifndef _WIN32
// The window adds to and removes from velk.gsl while gsltool, with a
// scratch directory of its own, merges and splits a larger library there:
// every step finishes, or fails naming velk.gsl within its wait, and no
// step's change is lost.
TEST_F(FormModelTest, WindowAndGsltoolChangingTheDefaultLibrary) {
  std::vector<std::string> big;
  for (int i = 0; i < 400; ++i) big.push_back("b" + std::to_string(100000 + i) + ".gob");
  Write("velk.gsl", {"0a0001.gob"});
  Write("A.gsl", {"a00001.gob", "a00002.gob"});
  WriteBytes(Path("big.bin"), NamedLibrary(big));  // not listed by the window
  std::filesystem::create_directory(Path("tool-tmp"));
  constexpr int kRounds = 6;
  const std::string busy = "another operation is changing this library";
  // The window's first Add starts the record before gsltool's first merge
  // can run: big.bin's gobs merged before any record would be the library's
  // own, and a recorded split rightly leaves them.
  FormModel model(ProgramDir());
  model.Refresh();
  RecordingView view(model);
  model.Add({true});
  ASSERT_EQ(view.report.text.find("Not processed"), std::string::npos) << view.report.text;
  const pid_t tool = fork();
  if (tool == 0) {
    setenv("TEMP", Path("tool-tmp").c_str(), 1);
    int failures = 0;
    for (int i = 0; i < 2 * kRounds; ++i) {
      const std::string command = std::string("'") + GSLTOOL + "' -q " + (i % 2 ? "split" : "merge") +
                                  " '" + Path("big.bin") + "' '" + Path("velk.gsl") + "' 2>>'" +
                                  Path("tool.err") + "'";
      failures += std::system(command.c_str()) != 0;
    }
    std::_Exit(failures);
  }
  for (int i = 0; i < kRounds; ++i) {
    i % 2 ? model.Remove({true}) : model.Add({true});
    const std::string& text = view.report.text;
    EXPECT_EQ(text.rfind("1 gob files processed", 0), 0u) << text;
    if (text.find("Not processed") != std::string::npos) {
      EXPECT_NE(text.find("A.gsl: " + Path("velk.gsl") + ": " + busy), std::string::npos) << text;
    }
  }
  model.Add({true});
  const bool last_add_done = view.report.text.find("Not processed") == std::string::npos;
  int status = 0;
  waitpid(tool, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  const std::string errors = Exists(Path("tool.err")) ? ReadText(Path("tool.err")) : "";
  for (size_t at = 0; at < errors.size(); at = errors.find('\n', at) + 1) {
    EXPECT_NE(errors.find(busy, at), std::string::npos) << errors;
  }
  const std::vector<std::string> names = EntryNames(Path("velk.gsl"));
  auto holds = [&](const std::string& n) { return std::count(names.begin(), names.end(), n) > 0; };
  EXPECT_TRUE(holds("0a0001.gob"));
  if (last_add_done) {
    EXPECT_TRUE(holds("a00001.gob") && holds("a00002.gob"));
  }
  if (WEXITSTATUS(status) == 0) {
    EXPECT_FALSE(holds(big.front()));  // the last split ran
  }
}
#endif

}  // namespace
}  // namespace kestav::testing
