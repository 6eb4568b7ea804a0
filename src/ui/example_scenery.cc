// kestav_example DIR: writes a small scenery folder to try the window on:
// the default library velk.gsl and two custom libraries, one of which shares
// gob names with the default library: one it changes, so that Add replaces
// it, and one it carries unchanged, as mods often do, so that Add finds it
// in place and Remove leaves it. The default library's gobs hold the
// placeholder of an empty gob; the custom ones hold objects of their own,
// so that a replaced gob differs from the one that comes back when the
// custom library is removed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "container/empty_gob.h"
#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "container/scratch_files.h"
#include "geo/layout_to_gob.h"
#include "platform/file_system.h"
#include "platform/os.h"

namespace {

struct ExampleLibrary {
  const char* file;
  std::vector<const char*> gobs;
  const char* object;  // what each gob holds; nullptr: the empty gob's placeholder
  std::vector<const char*> stock;  // gobs that hold the placeholder, as velk.gsl's do
};

// Gob names follow the simulator's pattern: six hexadecimal digits of the
// area's position, then ".gob".
const ExampleLibrary kLibraries[] = {
    {"velk.gsl", {"1e0630.gob", "1e0631.gob", "1f0630.gob", "1f0631.gob"}, nullptr, {}},
    {"airfield.gsl", {"1e0630.gob", "1e0631.gob", "1e0632.gob", "1e0633.gob"}, "hangar", {"1e0630.gob"}},
    {"harbour.gsl", {"200640.gob", "200641.gob"}, "crane", {}},
};

// A gob file named `name`: the placeholder, or one object placed by the
// gob's position in its library.
kestav::Status WriteGob(const ExampleLibrary& library, size_t index, const std::string& file) {
  const std::string name = library.gobs[index];
  bool stock = !library.object;
  for (const char* copy : library.stock) stock = stock || name == copy;
  if (stock) return kestav::CreateEmptyGob(name, file);
  kestav::geo::LayoutObject object;
  object.name = library.object;
  object.latitude = 35.5 + 0.01 * static_cast<double>(index);
  object.longitude = 139.25 + 0.01 * static_cast<double>(index);
  object.heading = 90.0;
  return kestav::WriteObjectsGob(file, name, {object});
}

// Builds a library from gob files: the first becomes the library (a gob
// file is a library of one entry), the others are inserted.
kestav::Status WriteLibrary(const std::string& dir, const ExampleLibrary& library) {
  const std::string path = dir + library.file;
  const std::string gob_file = dir + "example-gob.tmp";
  kestav::Status s = WriteGob(library, 0, path);
  for (size_t i = 1; s.ok() && i < library.gobs.size(); ++i) {
    s = WriteGob(library, i, gob_file);
    if (s.ok()) {
      // The library's lock, then the scratch files, deleted under their lock.
      kestav::ScratchSession session(path);
      s = session.status();
      if (s.ok()) {
        s = kestav::AddGob(gob_file, path);
        kestav::DeleteScratchFiles();
      }
    }
  }
  kestav::fs::RemoveFile(gob_file);
  if (s.ok() && kestav::ReadEntryCount(path) != static_cast<int32_t>(library.gobs.size())) {
    s = kestav::Status(kestav::Fault::kMalformed, path, 0, "unexpected entry count");
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fputs("Usage: kestav_example DIR\nWrites velk.gsl, airfield.gsl and harbour.gsl into DIR.\n",
               stderr);
    return 2;
  }
  std::string dir = argv[1];
  std::error_code error;
  std::filesystem::create_directory(dir, error);
  if (error) {
    std::fprintf(stderr, "kestav_example: %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  if (!kestav::os::IsSeparator(dir.back())) dir += kestav::os::kSeparator;
  for (const ExampleLibrary& library : kLibraries) {
    kestav::Status s = WriteLibrary(dir, library);
    if (!s.ok()) {
      std::fprintf(stderr, "kestav_example: %s\n", s.Describe().c_str());
      return 1;
    }
    std::printf("%s%s: %zu gobs\n", dir.c_str(), library.file, library.gobs.size());
  }
  return 0;
}
