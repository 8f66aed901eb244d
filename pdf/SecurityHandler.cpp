/*
 * Implements the standard RC4 security handler for revisions 2 to 4. The constructor reads the
 * revision and key length from its own copy of the "Encrypt" dictionary and then tries the
 * password. A user password is checked by deriving the file key and comparing what that key makes
 * of the padding with "U". An owner password is checked by decrypting "O" into a candidate user
 * password and running the user check on it. A successful user check stores the file key and the
 * permissions, and ObjectKey then combines that key with an object's number and generation to
 * decrypt its strings and streams.
 */
#include "pdf/SecurityHandler.h"

#include <algorithm>
#include <cstring>

#include "pdf/Document.h"
#include "pdf/Md5.h"
#include "pdf/Rc4.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "streams/FilterBase.h"

namespace pdf {
namespace {

using runtime::ObjectHandle;
using runtime::ObjectTag;
using runtime::ObjectValue;

// What a short password is completed with.
constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41,
                                  0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                  0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80,
                                  0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Rounds of MD5 over the previous digest in the key derivation of revisions 3 and 4.
constexpr uint32_t kKeyRounds = 50;
// RC4 passes over the user or owner value in revisions 3 and 4; each pass is keyed with every key
// byte XORed with the pass number.
constexpr uint32_t kCipherRounds = 20;

// The password cut to 32 bytes and completed with the padding.
void Pad(std::span<const uint8_t> password, uint8_t out[32]) {
  // A 5-byte password gives those 5 bytes plus the first 27 padding bytes; a 40-byte password is
  // cut to 32 with no padding. The copy is skipped for an empty span, whose data may be null.
  const size_t take = std::min<size_t>(password.size(), SecurityHandler::kPasswordBytes);
  if (take != 0) std::memcpy(out, password.data(), take);
  std::memcpy(out + take, kPadding, SecurityHandler::kPasswordBytes - take);
}

// The bytes of a string value, or none.
const runtime::ByteString* StringOf(const ObjectHandle& value) {
  // A missing entry or a value of another type gives null, so callers treat a wrong type as
  // absent.
  return value.Tag() == ObjectTag::kString ? &value->AsString() : nullptr;
}

bool IsName(const ObjectHandle& value, const char* name) {
  return value.Tag() == ObjectTag::kName && value->AsName().Equals(name);
}

// Whether crypt filter `filter` is used when the document is opened
// ("AuthEvent" absent or "DocOpen").
bool UsedAtOpen(const ObjectHandle& filter) {
  // A filter that is no dictionary counts as not used at open.
  if (filter.Tag() != ObjectTag::kDictionary) return false;
  ObjectHandle event = runtime::Dictionary::Get(filter, "AuthEvent");
  return event.IsNull() || IsName(event, "DocOpen");
}

// Calls `visit` with every crypt filter under "CF".
template <class Visit>
void ForEachCryptFilter(const ObjectHandle& encrypt, Visit&& visit) {
  ObjectHandle filters = runtime::Dictionary::Get(encrypt, "CF");
  if (filters.Tag() != ObjectTag::kDictionary) return;
  // Entries that are not dictionaries are visited too; UsedAtOpen, which both callers apply, turns
  // them away.
  for (runtime::DictionaryIterator it(filters); !it.AtEnd(); it.Next()) visit(it.GetEntry().value);
}

// RC4 over stream data, keyed afresh at every restart.
class Rc4Filter final : public streams::FilterBase {
 public:
  // The key is copied so that Restart can rekey; its length is at most kMaxKeyBytes, as ObjectKey
  // caps it.
  Rc4Filter(runtime::LibraryContext* context, streams::StreamRef source, const uint8_t* key,
            uint32_t length)
      : FilterBase(context, std::move(source)), length_(length) {
    std::memcpy(key_, key, length);
    cipher_.SetKey(key_, length_);
  }
  // Decrypts as many source bytes as fit, drawing on the source as long as it has data. The RC4
  // state carries over between calls, so the bytes must be decoded in order.
  uint32_t Decode(uint8_t* buffer, uint32_t capacity) override {
    uint32_t written = 0;
    while (written < capacity) {
      if (!SourceAvailable()) {
        end_ = true;
        break;
      }
      const auto take = static_cast<uint32_t>(
          std::min<size_t>(capacity - written, static_cast<size_t>(sourceEnd_ - sourceCursor_)));
      cipher_.Process(sourceCursor_, buffer + written, take);
      sourceCursor_ += take;
      written += take;
    }
    return written;
  }
  // Rekeying sets the keystream back to its first byte.
  void Restart(uint64_t position) override {
    FilterBase::Restart(position);
    cipher_.SetKey(key_, length_);
  }
  // Counts the RC4 state held in addition to the base filter.
  uint32_t MemorySize() const override { return FilterBase::MemorySize() + sizeof(Rc4); }

 private:
  uint8_t key_[SecurityHandler::kMaxKeyBytes];
  uint32_t length_;
  Rc4 cipher_;
};

}  // namespace

bool SecurityHandler::IsSupported(const ObjectHandle& encrypt) {
  if (encrypt.Tag() != ObjectTag::kDictionary) return false;
  if (!IsName(runtime::Dictionary::Get(encrypt, "Filter"), "Standard")) return false;
  // Any "V" other than 4 is accepted here; the constructor still rejects revisions outside 2 to 4.
  if (runtime::Dictionary::GetIntegerOr(encrypt, "V", 0) != 4) return true;
  bool supported = true;
  ForEachCryptFilter(encrypt, [&](const ObjectHandle& filter) {
    if (!UsedAtOpen(filter)) return;
    ObjectHandle method = runtime::Dictionary::Get(filter, "CFM");
    // A missing "CFM" counts as "None". Filters that are not used at open are not checked, so they
    // may name any method.
    if (!method.IsNull() && !IsName(method, "None") && !IsName(method, "V2")) supported = false;
  });
  return supported;
}

SecurityHandler::SecurityHandler(Document& document, const ObjectHandle& encrypt, std::span<const uint8_t> password)
    : document_(document),
      encryptValue_(encrypt.Value()),
      // A handle on the document's cached object would die with the cache
      // entry (installing the handler empties the cache); this copy of the
      // top-level value keeps only the store of its contents alive.
      encrypt_(encrypt.Context(), &encryptValue_, encrypt.Store(), encrypt.Owner()) {
  // A missing "R" reads as 0 and is rejected with the rest.
  const int32_t revision = runtime::Dictionary::GetIntegerOr(encrypt_, "R", 0);
  if (revision < 2 || revision > 4) runtime::ThrowRuntime(runtime::kUnsupported);
  revision_ = static_cast<uint32_t>(revision);
  // Revision 2 keeps the 5-byte default key. Later revisions read "Length" in bits (default 40):
  // 128 gives 16 bytes, while 44 is rejected because it is not whole bytes.
  if (revision_ >= 3) {
    const int32_t bits = runtime::Dictionary::GetIntegerOr(encrypt_, "Length", 40);
    if (bits < 40 || bits > 128 || bits % 8 != 0) runtime::ThrowRuntime(runtime::kUnsupported);
    keyLength_ = static_cast<uint32_t>(bits) / 8;
  }
  // Only revision 4 has crypt filters; revisions 2 and 3 keep RC4 for both strings and streams.
  if (revision_ == 4) {
    strings_ = DefaultMethod("StrF");
    streams_ = DefaultMethod("StmF");
  }
  // Longer passwords count by their first 32 bytes, as every writer that
  // truncated them when encrypting expects.
  password = password.first(std::min<size_t>(password.size(), kPasswordBytes));
  // An empty password is tried as the user's first, any other as the owner's first.
  // CheckOwnerPassword throws when "O" is not a 32-byte string, so with an empty password a
  // matching user password still opens such a file.
  if (password.empty()) {
    authorised_ = CheckUserPassword(password) || CheckOwnerPassword(password);
  } else {
    authorised_ = CheckOwnerPassword(password) || CheckUserPassword(password);
  }
}

SecurityHandler::Method SecurityHandler::DefaultMethod(const char* key) const {
  ObjectHandle name = runtime::Dictionary::Get(encrypt_, key);
  // A missing "StrF" or "StmF" means identity.
  if (name.IsNull()) return Method::kIdentity;
  return LookupCryptFilter(name);
}

SecurityHandler::Method SecurityHandler::LookupCryptFilter(const ObjectHandle& name) const {
  if (name.Tag() != ObjectTag::kName) runtime::ThrowRuntime(runtime::kMalformed);
  if (name->AsName().Equals("Identity")) return Method::kIdentity;
  ObjectHandle filters = runtime::Dictionary::Get(encrypt_, "CF");
  // Before revision 4, or without a "CF" dictionary, every name other than "Identity" is
  // unsupported.
  if (revision_ == 4 && filters.Tag() == ObjectTag::kDictionary) {
    ObjectHandle filter = runtime::Dictionary::Get(filters, name->AsName().View());
    if (filter.Tag() == ObjectTag::kDictionary) {
      ObjectHandle method = runtime::Dictionary::Get(filter, "CFM");
      // "None" (also the default) leaves the data as it stands.
      if (method.IsNull() || IsName(method, "None")) return Method::kIdentity;
      if (IsName(method, "V2")) return Method::kRc4;
    }
  }
  runtime::ThrowRuntime(runtime::kUnsupported);
}

void SecurityHandler::DigestFirstId(Md5& digest) const {
  ObjectHandle ids = runtime::Dictionary::Get(document_.GetTrailer(), "ID");
  // A missing or empty "ID", or a first element that is no string, adds nothing to the digest.
  if (ids.Tag() == ObjectTag::kArray && runtime::Array::Count(ids) != 0) {
    if (const runtime::ByteString* id = StringOf(runtime::Array::Get(ids, 0))) {
      Md5Update(digest, id->Bytes(), id->length);
    }
  }
}

void SecurityHandler::ComputeFileKey(std::span<const uint8_t> password, uint8_t* key) const {
  uint8_t padded[kPasswordBytes];
  Pad(password, padded);
  Md5 digest;
  Md5Init(digest);
  // Inputs in order: padded password, "O", "P" as four little-endian bytes, the first ID and, in
  // revision 4 with "EncryptMetadata" false, four 0xFF bytes.
  Md5Update(digest, padded, sizeof(padded));
  if (const runtime::ByteString* owner = StringOf(runtime::Dictionary::Get(encrypt_, "O"))) {
    Md5Update(digest, owner->Bytes(), owner->length);
  }
  // The cast keeps the two's-complement bits of a negative "P": -4 gives the bytes FC FF FF FF.
  const auto permissions =
      static_cast<uint32_t>(runtime::Dictionary::GetIntegerOr(encrypt_, "P", 0));
  const uint8_t word[4] = {static_cast<uint8_t>(permissions), static_cast<uint8_t>(permissions >> 8),
                           static_cast<uint8_t>(permissions >> 16),
                           static_cast<uint8_t>(permissions >> 24)};
  Md5Update(digest, word, sizeof(word));
  DigestFirstId(digest);
  if (revision_ == 4 && !runtime::Dictionary::GetBooleanOr(encrypt_, "EncryptMetadata", true)) {
    static constexpr uint8_t kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    Md5Update(digest, kNoMetadata, sizeof(kNoMetadata));
  }
  uint8_t hash[kMd5DigestBytes];
  Md5Final(digest, hash);
  // Each round digests only the first keyLength_ bytes of the previous digest; revision 2 uses the
  // first digest as it is.
  if (revision_ >= 3) {
    for (uint32_t round = 0; round < kKeyRounds; ++round) {
      Md5Init(digest);
      Md5Update(digest, hash, keyLength_);
      Md5Final(digest, hash);
    }
  }
  // keyLength_ is at most 16, the digest size, so the copy stays within the digest.
  std::memcpy(key, hash, keyLength_);
}

void SecurityHandler::ComputeOwnerKey(std::span<const uint8_t> password, uint8_t* key, OwnerRounds rounds) const {
  uint8_t padded[kPasswordBytes];
  // Only the padded password is digested, not "O", "P" or the ID.
  Pad(password, padded);
  Md5 digest;
  Md5Init(digest);
  Md5Update(digest, padded, sizeof(padded));
  uint8_t hash[kMd5DigestBytes];
  Md5Final(digest, hash);
  if (revision_ >= 3) {
    // The published algorithm digests the whole previous digest in each
    // round (unlike the file key, which digests its first n bytes) and
    // cuts the key at the end; some writers digest n bytes here too.
    const uint32_t digested = rounds == OwnerRounds::kWholeDigest ? kMd5DigestBytes : keyLength_;
    for (uint32_t round = 0; round < kKeyRounds; ++round) {
      Md5Init(digest);
      Md5Update(digest, hash, digested);
      Md5Final(digest, hash);
    }
  }
  std::memcpy(key, hash, keyLength_);
}

bool SecurityHandler::CheckUserPassword(std::span<const uint8_t> password) {
  // With no crypt filter used at open and identity for both strings and streams, nothing needs a
  // key, so any password is accepted as the user's and fileKey_ is left unset.
  if (revision_ == 4) {
    bool authenticates = false;
    ForEachCryptFilter(encrypt_, [&](const ObjectHandle& filter) {
      authenticates = authenticates || UsedAtOpen(filter);
    });
    if (!authenticates && strings_ == Method::kIdentity && streams_ == Method::kIdentity) {
      used_ = PasswordUsed::kUser;
      return true;
    }
  }
  uint8_t key[kMaxKeyBytes];
  ComputeFileKey(password, key);
  const runtime::ByteString* user = StringOf(runtime::Dictionary::Get(encrypt_, "U"));

  uint8_t result[kPasswordBytes];
  uint32_t compared = 0;
  // Revision 2 compares RC4 of the padding under the file key with all 32 bytes of "U".
  if (revision_ == 2) {
    Rc4(key, keyLength_).Process(kPadding, result, kPasswordBytes);
    compared = kPasswordBytes;
  } else {
    // Revisions 3 and 4 digest the padding and the first ID and then run the 20 passes; only the
    // 16 computed bytes are compared with "U".
    Md5 digest;
    Md5Init(digest);
    Md5Update(digest, kPadding, sizeof(kPadding));
    DigestFirstId(digest);
    Md5Final(digest, result);
    for (uint32_t pass = 0; pass < kCipherRounds; ++pass) {
      uint8_t passKey[kMaxKeyBytes];
      for (uint32_t i = 0; i < keyLength_; ++i) passKey[i] = static_cast<uint8_t>(key[i] ^ pass);
      Rc4(passKey, keyLength_).Process(result, kMd5DigestBytes);
    }
    compared = kMd5DigestBytes;
  }
  // A missing "U", or one shorter than the bytes compared, is a failed check, not an error.
  if (user == nullptr || user->length < compared ||
      std::memcmp(result, user->Bytes(), compared) != 0) {
    return false;
  }
  std::memcpy(fileKey_, key, keyLength_);
  uint32_t permissions =
      static_cast<uint32_t>(runtime::Dictionary::GetIntegerOr(encrypt_, "P", 0));
  // For P = -4 (0xFFFFFFFC) the word stays 0xFFFFFFFC; P = 0 gives 0xFFFFF0C0, which revision 2
  // widens to 0xFFFFFFC0.
  permissions = (permissions & ~3u) | 0xFFFFF0C0u;
  if (revision_ == 2) permissions |= 0x00000F00u;
  permissions_ = permissions;
  used_ = PasswordUsed::kUser;
  return true;
}

bool SecurityHandler::CheckOwnerPassword(std::span<const uint8_t> password) {
  const runtime::ByteString* owner = StringOf(runtime::Dictionary::Get(encrypt_, "O"));
  // A missing or wrong-length "O" throws kMalformed instead of failing the check, which ends the
  // constructor.
  if (owner == nullptr || owner->length != kPasswordBytes) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  // Both owner-key variants are in use for keys under 128 bits; they agree
  // for 128-bit keys.
  if (CheckOwnerKey(password, owner, OwnerRounds::kWholeDigest)) return true;
  // The second variant is tried only where it can differ: revisions 3 and 4 with a key under 16
  // bytes. With 16 bytes both variants digest the same 16 bytes.
  return revision_ >= 3 && keyLength_ < kMaxKeyBytes && CheckOwnerKey(password, owner, OwnerRounds::kKeyLengthDigest);
}

bool SecurityHandler::CheckOwnerKey(std::span<const uint8_t> password, const runtime::ByteString* owner,
                                    OwnerRounds rounds) {
  uint8_t key[kMaxKeyBytes];
  ComputeOwnerKey(password, key, rounds);
  uint8_t user[kPasswordBytes];
  std::memcpy(user, owner->Bytes(), kPasswordBytes);
  if (revision_ == 2) {
    Rc4(key, keyLength_).Process(user, kPasswordBytes);
  } else {
    // The passes run from 19 down to 0, the reverse of the order CheckUserPassword uses.
    for (uint32_t pass = kCipherRounds; pass-- > 0;) {
      uint8_t passKey[kMaxKeyBytes];
      for (uint32_t i = 0; i < keyLength_; ++i) passKey[i] = static_cast<uint8_t>(key[i] ^ pass);
      Rc4(passKey, keyLength_).Process(user, kPasswordBytes);
    }
  }
  // The decrypted bytes are the candidate user password. A successful user check sets fileKey_;
  // the owner result then replaces the permissions and used_.
  if (!CheckUserPassword(user)) return false;
  permissions_ = kAllPermissions;
  used_ = PasswordUsed::kOwner;
  return true;
}

uint32_t SecurityHandler::ObjectKey(uint32_t number, uint32_t generation,
                                    uint8_t key[kMaxKeyBytes]) const {
  // Only the low three bytes of the number and the low two of the generation take part.
  const uint8_t suffix[5] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                             static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(generation),
                             static_cast<uint8_t>(generation >> 8)};
  Md5 digest;
  Md5Init(digest);
  Md5Update(digest, fileKey_, keyLength_);
  Md5Update(digest, suffix, sizeof(suffix));
  uint8_t hash[kMd5DigestBytes];
  Md5Final(digest, hash);
  // The file key is digested with the five suffix bytes, and the key length is capped at 16: a
  // 5-byte file key gives a 10-byte object key, a 16-byte file key gives 16.
  const uint32_t length = std::min(keyLength_ + 5, kMaxKeyBytes);
  std::memcpy(key, hash, length);
  return length;
}

void SecurityHandler::DecryptString(uint32_t number, uint32_t generation, std::span<uint8_t> bytes) {
  // Strings are decrypted in place, and each call rekeys, so every string starts at the first byte
  // of its keystream.
  if (strings_ == Method::kIdentity) return;
  uint8_t key[kMaxKeyBytes];
  const uint32_t length = ObjectKey(number, generation, key);
  Rc4(key, length).Process(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

streams::StreamRef SecurityHandler::Rc4Stream(runtime::LibraryContext* context,
                                              streams::StreamRef raw, uint32_t number,
                                              uint32_t generation) const {
  uint8_t key[kMaxKeyBytes];
  const uint32_t length = ObjectKey(number, generation, key);
  return streams::MakeRef<Rc4Filter>(context, std::move(raw), key, length);
}

streams::StreamRef SecurityHandler::DecryptStream(runtime::LibraryContext* context,
                                                  streams::StreamRef raw, uint32_t number,
                                                  uint32_t generation) {
  // Under identity the raw stream is returned as it is, with no filter added.
  if (streams_ == Method::kIdentity) return raw;
  return Rc4Stream(context, std::move(raw), number, generation);
}

streams::StreamRef SecurityHandler::ApplyCryptFilter(runtime::LibraryContext* context,
                                                     streams::StreamRef chain,
                                                     const ObjectHandle& parameters,
                                                     uint32_t number, uint32_t generation) {
  ObjectHandle name;
  // Parameters that are no dictionary, or that have no "Name", leave the chain unchanged. A name
  // is resolved as the default methods are, so an unsupported filter throws kUnsupported.
  if (parameters.Tag() == ObjectTag::kDictionary) name = runtime::Dictionary::Get(parameters, "Name");
  if (name.IsNull() || LookupCryptFilter(name) == Method::kIdentity) return chain;
  return Rc4Stream(context, std::move(chain), number, generation);
}

}  // namespace pdf
