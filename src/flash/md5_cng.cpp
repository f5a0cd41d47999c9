#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <limits>
#include <vector>

#include "flash/exceptions.h"
#include "flash/md5.h"

namespace zelkora {

namespace {

bool Ok(NTSTATUS status) {
  return status >= 0;
}

struct CngMd5 {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<UCHAR> object;  // the hash object's memory, owned by us

  ~CngMd5() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    if (algorithm != nullptr) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }

  void Start() {
    if (!Ok(::BCryptCreateHash(algorithm, &hash, object.data(), static_cast<ULONG>(object.size()),
                               nullptr, 0, 0))) {
      hash = nullptr;
      throw Exception("MD5 computation failed");
    }
  }
};

CngMd5* Cng(void* state) {
  return static_cast<CngMd5*>(state);
}

}  // namespace

Md5::Md5() : state_(nullptr) {
  auto* cng = new CngMd5;
  try {
    // A system restricted to approved algorithms refuses MD5; say so instead of handing
    // the device a digest of nothing.
    if (!Ok(::BCryptOpenAlgorithmProvider(&cng->algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
      cng->algorithm = nullptr;
      throw Exception("MD5 is not available from the system's crypto library");
    }
    DWORD object_length = 0;
    ULONG written = 0;
    if (!Ok(::BCryptGetProperty(cng->algorithm, BCRYPT_OBJECT_LENGTH,
                                reinterpret_cast<PUCHAR>(&object_length), sizeof object_length,
                                &written, 0))) {
      throw Exception("MD5 is not available from the system's crypto library");
    }
    cng->object.resize(object_length);
    cng->Start();
  } catch (...) {
    delete cng;
    throw;
  }
  state_ = cng;
}

Md5::~Md5() {
  delete Cng(state_);
}

void Md5::Update(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const UCHAR*>(data);
  while (length > 0) {
    const ULONG piece = length > std::numeric_limits<ULONG>::max()
                            ? std::numeric_limits<ULONG>::max()
                            : static_cast<ULONG>(length);
    // The call takes a non-const pointer but only reads the input.
    if (!Ok(::BCryptHashData(Cng(state_)->hash, const_cast<PUCHAR>(bytes), piece, 0))) {
      throw Exception("MD5 computation failed");
    }
    bytes += piece;
    length -= piece;
  }
}

TDigest Md5::Finish() {
  CngMd5& cng = *Cng(state_);
  TDigest digest{};
  const NTSTATUS status =
      ::BCryptFinishHash(cng.hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  // A finished hash object takes no more input: a fresh one is ready for the next.
  ::BCryptDestroyHash(cng.hash);
  cng.hash = nullptr;
  cng.Start();
  if (!Ok(status)) throw Exception("MD5 computation failed");
  return digest;
}

}  // namespace zelkora
