#include "KeyFacts.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "Codes.h"
#include "KeyId.h"
#include "KeyStore.h"
#include "Keys.h"
#include "PgpKeys.h"
#include "platform/Cp1251.h"

namespace orlak {
namespace {

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string Mode(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode) & 07777);
  return text;
}

std::string LooseModeReason(mode_t mode) {
  // As ssh does with private keys: named, and not used.
  return "mode " + Mode(mode) + " lets group or others access it; not used until chmod 600";
}

// liborlak's own key files: one Ed25519 signing and one X25519 agreement
// key, no dates.
void AddOwnKeys(const std::string& folder, bool secret, std::vector<KeyFacts>& all) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  const char* suffix = secret ? kSecretKeySuffix : kPublicKeySuffix;
  while (dirent* entry = ::readdir(dir))
    if (EndsWith(entry->d_name, suffix)) names.push_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    KeyFacts facts;
    facts.path = folder + (folder.back() == '/' ? "" : "/") + name;
    facts.secret = secret;
    facts.format = "orlak";
    auto id = platform::Utf8ToCp1251(name.substr(0, name.size() - 4));
    facts.id = id ? *id : name;
    if (!id || !IsValidKeyId(*id)) {
      facts.reason = "invalid identifier in the file name";
      all.push_back(std::move(facts));
      continue;
    }
    uint16_t code;
    mode_t openMode = 0;
    if (secret) {
      SecretKey key;
      code = LoadSecretKey(folder, *id, key, &openMode);
      if (code == kOk) facts.fingerprint = Fingerprint(key.pub);
    } else {
      PublicKey key;
      code = LoadPublicKey(folder, *id, key);
      if (code == kOk) facts.fingerprint = Fingerprint(key);
    }
    if (openMode != 0) {
      facts.reason = LooseModeReason(openMode);
    } else if (code != kOk) {
      facts.reason = CodeName(code);
    } else {
      facts.algorithm = "Ed25519+X25519";
      facts.canSign = facts.canEncrypt = true;
      facts.condition = KeyCondition::kUsable;
    }
    all.push_back(std::move(facts));
  }
}

// The time a key stops, as the later of its own expiry and none: 0 never.
int64_t ExpiryOf(rnp_key_handle_t key) {
  uint32_t created = 0, expiration = 0;
  rnp_key_get_creation(key, &created);
  rnp_key_get_expiration(key, &expiration);
  return expiration == 0 ? 0 : int64_t{created} + expiration;
}

// The earlier of two expiries, 0 being never.
int64_t Earlier(int64_t a, int64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

// The later of two expiries, 0 being never.
int64_t Later(int64_t a, int64_t b) {
  return a == 0 || b == 0 ? 0 : std::max(a, b);
}

// Dates, algorithms and capabilities of a primary key and its subkeys. A
// capability only subkeys give lasts as long as the last of them.
void DescribeOpenPgp(rnp_key_handle_t primary, KeyFacts& facts) {
  uint32_t created = 0;
  rnp_key_get_creation(primary, &created);
  facts.created = created;
  int64_t signUntil = -1, encryptUntil = -1;  // -1: no key for it
  size_t count = 0;
  rnp_key_get_subkey_count(primary, &count);
  for (size_t i = 0; i <= count; ++i) {
    rnp_key_handle_t key = primary;
    rnp::Key owned;
    if (i > 0) {
      if (rnp_key_get_subkey_at(primary, i - 1, &key) != RNP_SUCCESS) continue;
      owned = rnp::Key(key);
      bool revoked = false;
      rnp_key_is_revoked(key, &revoked);
      if (revoked) continue;
    }
    char* alg = nullptr;
    rnp_key_get_alg(key, &alg);
    uint32_t bits = 0;
    rnp_key_get_bits(key, &bits);
    if (!facts.algorithm.empty()) facts.algorithm += "+";
    facts.algorithm += rnp::Take(alg) + "/" + std::to_string(bits);
    const int64_t until = i == 0 ? 0 : ExpiryOf(key);
    for (auto [usage, limit] : {std::pair{"sign", &signUntil}, std::pair{"encrypt", &encryptUntil}}) {
      bool allowed = false;
      rnp_key_allows_usage(key, usage, &allowed);
      if (allowed) *limit = *limit < 0 ? until : Later(*limit, until);
    }
  }
  facts.canSign = signUntil >= 0;
  facts.canEncrypt = encryptUntil >= 0;
  facts.expires = ExpiryOf(primary);
  if (facts.canSign) facts.expires = Earlier(facts.expires, signUntil);
  if (facts.canEncrypt) facts.expires = Earlier(facts.expires, encryptUntil);
}

void JudgeOpenPgp(const pgp::KeyFile& file, bool secret, int64_t now, KeyFacts& facts) {
  rnp::Key primary = secret ? rnp::FindByFingerprint(file.secret.get(), file.fingerprint)
                            : pgp::PublicKeyOf(file);
  if (!primary) {
    facts.reason = CodeName(kPublicKeyMissing);
    return;
  }
  DescribeOpenPgp(primary.get(), facts);
  bool revoked = false;
  rnp_key_is_revoked(primary.get(), &revoked);
  const uint16_t sign = pgp::CheckUsable(primary.get(), "sign");
  const uint16_t encrypt = pgp::CheckUsable(primary.get(), "encrypt");
  const uint16_t code = sign == kOk || encrypt == kOk ? uint16_t{kOk} : secret ? sign : encrypt;
  if (revoked)
    facts.condition = KeyCondition::kRevoked;
  else if (facts.expires != 0 && facts.expires <= now)
    facts.condition = KeyCondition::kExpired;
  else if (code == kOk)
    facts.condition = KeyCondition::kUsable;
  else if (code == kWeakMaterial)
    facts.condition = KeyCondition::kWeak;
  else if (code == kKeyExpiredOrRevoked)
    facts.condition = KeyCondition::kExpired;
  else
    facts.reason = CodeName(code);
  if (facts.condition == KeyCondition::kUsable && secret) {
    rnp_key_handle_t signing = nullptr;
    if (rnp_key_get_default_key(primary.get(), "sign", 0, &signing) == RNP_SUCCESS && signing) {
      rnp::Key owned(signing);
      bool isProtected = false;
      rnp_key_is_protected(signing, &isProtected);
      if (isProtected) {
        facts.condition = KeyCondition::kRefused;
        facts.reason = CodeName(kSecretKeyProtected);
      }
    }
  }
}

void AddOpenPgpKeys(const std::string& folder, bool secret, int64_t now,
                    std::vector<KeyFacts>& all) {
  const auto lock = pgp::Lock();
  // A secret folder's files are read both ways: one that holds no usable
  // secret key is described from its public half, with what is wrong.
  const auto& asSecret = pgp::FolderKeys(folder, secret);
  const auto& asPublic = pgp::FolderKeys(folder, false);
  for (size_t i = 0; i < asSecret.size() && i < asPublic.size(); ++i) {
    const bool useSecret = secret && asSecret[i].code == kOk;
    const pgp::KeyFile& file = useSecret || !secret ? asSecret[i] : asPublic[i];
    KeyFacts facts;
    facts.id = file.id;
    facts.path = file.path;
    facts.secret = secret;
    facts.format = "openpgp";
    facts.fingerprint = file.fingerprint;
    if (secret && !useSecret) {
      if (const mode_t mode = LooseSecretKeyMode(file.path); mode != 0) {
        facts.fingerprint.clear();
        facts.reason = LooseModeReason(mode);
        all.push_back(std::move(facts));
        continue;
      }
    }
    if (file.code != kOk)
      facts.reason = CodeName(secret && !useSecret ? asSecret[i].code : file.code);
    else
      JudgeOpenPgp(file, useSecret, now, facts);
    all.push_back(std::move(facts));
  }
}

}  // namespace

// Such a file is refused before it is read, so only its first bytes tell
// what it holds: the armor header of a private key, or a binary secret-key
// packet (tag 5).
mode_t LooseSecretKeyMode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || (st.st_mode & kSecretKeyOpenModes) == 0) return 0;
  std::ifstream in(path, std::ios::binary);
  char head[40] = {};
  in.read(head, sizeof head);
  const std::string start(head, static_cast<size_t>(in.gcount()));
  const bool armored = start.rfind("-----BEGIN PGP PRIVATE KEY BLOCK-----", 0) == 0;
  const auto first = start.empty() ? 0 : static_cast<unsigned char>(start[0]);
  const bool binary = (first & 0xC0) == 0xC0 ? (first & 0x3F) == 5
                                             : (first & 0x80) != 0 && ((first >> 2) & 0x0F) == 5;
  return armored || binary ? st.st_mode : 0;
}

std::vector<KeyFacts> FolderKeyFacts(const std::string& folder, bool secret, int64_t now) {
  std::vector<KeyFacts> all;
  if (folder.empty()) return all;
  AddOwnKeys(folder, secret, all);
  AddOpenPgpKeys(folder, secret, now, all);
  std::sort(all.begin(), all.end(),
            [](const KeyFacts& a, const KeyFacts& b) { return a.path < b.path; });
  return all;
}

uint16_t FindKeyFacts(const std::string& folder, bool secret, const std::string& id, int64_t now,
                      KeyFacts& found) {
  std::vector<KeyFacts> all = FolderKeyFacts(folder, secret, now);
  std::string fileId = id;
  // Unless liborlak's own file holds it, the OpenPGP key the calls would use:
  // by lookup, or the newest usable of several that serve the identifier.
  if (std::none_of(all.begin(), all.end(),
                   [&](const KeyFacts& f) { return f.id == id && f.format == "orlak"; })) {
    const auto lock = pgp::Lock();
    const pgp::KeyFile* file = nullptr;
    const uint16_t code = pgp::FindKey(folder, secret, id, file);
    if (code == kAmbiguousKey) return code;
    if (file) fileId = file->id;
  }
  // Where both formats hold the identifier, the library takes its own first.
  for (const KeyFacts& facts : all) {
    if (facts.id != fileId) continue;
    found = facts;
    return kOk;
  }
  return secret ? kKeyNotFound : kPublicKeyMissing;
}

int64_t DaysLeft(int64_t expires, int64_t now) {
  const int64_t seconds = expires - now;
  return seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
}

std::string ConditionText(const KeyFacts& facts, int64_t now, int warnDays) {
  switch (facts.condition) {
    case KeyCondition::kUsable:
      if (facts.expires != 0 && DaysLeft(facts.expires, now) < warnDays)
        return "expires in " + std::to_string(DaysLeft(facts.expires, now)) + " days";
      return "usable";
    case KeyCondition::kExpired:
      return "expired";
    case KeyCondition::kRevoked:
      return "revoked";
    case KeyCondition::kWeak:
      return "weak";
    case KeyCondition::kRefused:
      break;
  }
  return "refused: " + facts.reason;
}

std::string UtcDate(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

}  // namespace orlak
