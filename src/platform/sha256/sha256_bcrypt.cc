// SHA-256 on Windows: the system's cryptography API (CNG, bcrypt.dll).
#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

namespace kestav::hash {

namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

// The algorithm provider, opened once for the life of the process.
BCRYPT_ALG_HANDLE Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      handle = nullptr;
    }
    return handle;
  }();
  return provider;
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool failed = false;

  void Start() {
    hash = nullptr;
    // The system allocates the hash object itself (Windows 7 and later).
    failed = !Provider() ||
             !Succeeded(BCryptCreateHash(Provider(), &hash, nullptr, 0, nullptr, 0, 0));
  }
  void Stop() {
    if (hash) BCryptDestroyHash(hash);
    hash = nullptr;
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { state_->Start(); }

Sha256::~Sha256() { state_->Stop(); }

void Sha256::Update(const void* data, size_t len) {
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  while (len > 0 && !state_->failed) {
    const ULONG piece = len > 0x40000000u ? 0x40000000u : static_cast<ULONG>(len);
    state_->failed = !Succeeded(BCryptHashData(state_->hash, bytes, piece, 0));
    bytes += piece;
    len -= piece;
  }
}

bool Sha256::Finish(Digest* out) {
  bool ok = !state_->failed &&
            Succeeded(BCryptFinishHash(state_->hash, out->data(), static_cast<ULONG>(out->size()), 0));
  state_->Stop();
  state_->Start();
  return ok;
}

}  // namespace kestav::hash
