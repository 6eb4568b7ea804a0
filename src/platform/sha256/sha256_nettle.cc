// SHA-256 on POSIX: nettle, the hash library of the system (Debian's libnettle8).
#include "platform/sha256.h"

#include <nettle/sha2.h>

namespace kestav::hash {

struct Sha256::State {
  sha256_ctx context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { sha256_init(&state_->context); }

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t len) {
  sha256_update(&state_->context, len, static_cast<const uint8_t*>(data));
}

bool Sha256::Finish(Digest* out) {
  sha256_digest(&state_->context, out->size(), out->data());  // also starts anew
  return true;
}

}  // namespace kestav::hash
