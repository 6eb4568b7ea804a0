#include "layers/layers_view.h"

#include <set>

#include "container/scratch_files.h"
#include "ops/input_kind.h"
#include "layers/recorded_run.h"
#include "platform/file_system.h"
#include "platform/library_lock.h"

namespace kestav::layers {

Status ReadLayers(const std::string& library, LayersView* out) {
  *out = LayersView();
  RecordFolder folder(library);
  out->record_dir = folder.dir();
  Status s = CheckContainer(library);
  if (!s.ok()) return s;
  RecordedRun run(library, /*dry_run=*/true);
  s = run.Open();
  if (!s.ok()) return s;
  out->exists = run.record_exists();
  out->layers = run.record().layers;
  out->stale_layers = run.record().stale_layers;
  out->replaced_layers = run.replaced_layers();
  out->notices = run.notices();
  std::set<std::string> names;
  for (const auto& [name, stack] : run.record().stacks) names.insert(name);
  LibraryState state;
  s = run.State(names, &state);
  if (!s.ok()) return s;
  for (const auto& [name, stack] : run.record().stacks) {
    const Block now = state[name];
    out->gobs.push_back({name, stack, now, Expected(stack) == now});
  }
  return s;
}

Status SeedBase(const std::string& library, const std::string& clean_path,
                std::vector<std::string>* notices) {
  fs::LibraryLock lock;
  Status s = lock.Acquire(library, LockWait());
  if (s.ok() && fs::SameFile(library, clean_path)) s = Status(Fault::kSameFile, library);
  if (s.ok()) s = CheckLibraryToChange(library);
  OpenedContainer clean;
  if (s.ok()) s = clean.Open(clean_path);
  RecordedRun run(library, /*dry_run=*/false);
  if (s.ok()) s = run.Open();
  if (!s.ok()) return s;
  *notices = run.notices();
  return run.SeedFrom(clean);
}

}  // namespace kestav::layers
