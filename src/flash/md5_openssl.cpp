#include <openssl/evp.h>

#include "flash/exceptions.h"
#include "flash/md5.h"

namespace zelkora {

namespace {

EVP_MD_CTX* Ctx(void* state) {
  return static_cast<EVP_MD_CTX*>(state);
}

void Start(EVP_MD_CTX* ctx) {
  // A crypto library restricted to approved algorithms refuses MD5; say so instead of
  // handing the device a digest of nothing.
  if (EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) != 1) {
    throw Exception("MD5 is not available from the crypto library");
  }
}

}  // namespace

Md5::Md5() : state_(EVP_MD_CTX_new()) {
  if (state_ == nullptr) throw Exception("Out of memory for the MD5 computation");
  try {
    Start(Ctx(state_));
  } catch (...) {
    EVP_MD_CTX_free(Ctx(state_));
    throw;
  }
}

Md5::~Md5() {
  EVP_MD_CTX_free(Ctx(state_));
}

void Md5::Update(const void* data, std::size_t length) {
  if (length == 0) return;
  if (EVP_DigestUpdate(Ctx(state_), data, length) != 1) {
    throw Exception("MD5 computation failed");
  }
}

TDigest Md5::Finish() {
  TDigest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(Ctx(state_), digest.data(), &length) != 1 || length != digest.size()) {
    throw Exception("MD5 computation failed");
  }
  Start(Ctx(state_));  // ready for the next input
  return digest;
}

}  // namespace zelkora
