/*
 * Stores project passwords as the tag, the iteration count, the hex salt and the hex digest,
 * joined by '$', and checks typed passwords against that. HashProjectPassword builds the string
 * from a 16-byte salt drawn from random. ParseHash splits it back; CheckProjectPassword
 * re-stretches the typed text with the stored salt and count. A value that does not parse is
 * compared as clear text.
 */
#include "core/model/PasswordHash.h"

#include <QByteArray>
#include <QCryptographicHash>

#include "core/xml/XmlValues.h"

namespace lumetra {

namespace {
constexpr std::string_view kHashTag = "$lumetra-sha256$";
constexpr int kHashIterations = 20000;

// The first round hashes salt and password, and each further round hashes the previous digest with
// them again, so the count gives the total number of SHA-256 rounds.
QByteArray Stretch(const QByteArray& salt, const std::string& password, int iterations) {
  QByteArray pw(password.data(), qsizetype(password.size()));
  QByteArray h = QCryptographicHash::hash(salt + pw, QCryptographicHash::Sha256);
  for (int i = 1; i < iterations; ++i)
    h = QCryptographicHash::hash(h + salt + pw, QCryptographicHash::Sha256);
  return h;
}

struct TParsedHash {
  int iterations = 0;
  QByteArray salt, hash;
};

bool ParseHash(const std::string& stored, TParsedHash& out) {
  if (stored.compare(0, kHashTag.size(), kHashTag) != 0) return false;
  const std::string rest = stored.substr(kHashTag.size());
  const size_t a = rest.find('$');
  if (a == std::string::npos) return false;
  const size_t b = rest.find('$', a + 1);
  if (b == std::string::npos) return false;
  const auto it = ParseXmlInt(rest.substr(0, a));
  // A count outside 1 to 10,000,000 rejects the value, which bounds the work a stored string can
  // demand.
  if (!it || *it < 1 || *it > 10000000) return false;
  out.iterations = static_cast<int>(*it);
  out.salt = QByteArray::fromHex(QByteArray::fromStdString(rest.substr(a + 1, b - a - 1)));
  out.hash = QByteArray::fromHex(QByteArray::fromStdString(rest.substr(b + 1)));
  // A salt under 8 bytes, or a digest other than SHA-256's 32 bytes, makes the value read as clear
  // text.
  return out.salt.size() >= 8 && out.hash.size() == 32;
}
}  // namespace

std::string HashProjectPassword(const std::string& password, IRandom& random) {
  if (password.empty()) return {};
  QByteArray salt(16, '\0');
  for (auto& c : salt) c = static_cast<char>(random.Random(256));
  const QByteArray h = Stretch(salt, password, kHashIterations);
  return std::string(kHashTag) + std::to_string(kHashIterations) + "$" + salt.toHex().toStdString() + "$" +
         h.toHex().toStdString();
}

bool IsPasswordHash(const std::string& stored) {
  TParsedHash p;
  return ParseHash(stored, p);
}

bool CheckProjectPassword(const std::string& stored, const std::string& typed) {
  TParsedHash p;
  if (!ParseHash(stored, p)) return stored == typed;  // a clear value from an older file
  const QByteArray h = Stretch(p.salt, typed, p.iterations);
  // Compare without an early exit.
  unsigned diff = 0;
  // Both h and p.hash are 32 bytes, the latter enforced by ParseHash, so indexing stays in range.
  for (qsizetype i = 0; i < h.size(); ++i) diff |= static_cast<unsigned char>(h[i] ^ p.hash[i]);
  return diff == 0;
}

}  // namespace lumetra
