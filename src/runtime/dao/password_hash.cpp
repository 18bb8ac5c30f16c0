#include "runtime/dao/password_hash.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/convert.h"
#include "text/error.h"
#include "text/strings.h"

namespace adr::dao {

namespace {

// Fast enough for a desktop open, as libsodium recommends for interactive use.
const unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
const size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// What a stored hash may ask for: libsodium's strongest preset. More would
// let a crafted file make every open take minutes or all the memory.
constexpr uint64_t kMaxMemoryKiB = crypto_pwhash_MEMLIMIT_SENSITIVE / 1024;
constexpr uint64_t kMaxPasses = 16;
// The old form's bound on its iterations.
constexpr uint64_t kMaxIterations = 10'000'000;

void initSodium() {
    if (sodium_init() < 0) throw Error(err::kOutOfMemory, u"libsodium cannot start");
}

// Text that is ASCII throughout, as UTF-8 (which is then the same bytes);
// nullopt for a value that is no such text or is longer than maxLength.
std::optional<std::string> asciiText(const std::optional<Variant>& v, size_t maxLength) {
    if (!v || !v->isText()) return std::nullopt;
    const Text& t = v->text();
    if (t.empty() || t.size() > maxLength) return std::nullopt;
    if (!std::all_of(t.begin(), t.end(), [](char16_t c) { return c > 0x20 && c < 0x7F; }))
        return std::nullopt;
    return toUtf8(t);
}

bool allOf(std::string_view s, std::string_view chars) {
    return !s.empty() && s.find_first_not_of(chars) == std::string_view::npos;
}

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLowerHex = "0123456789abcdef";
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A decimal number of at most nine digits.
std::optional<uint64_t> number(std::string_view s) {
    if (!allOf(s, kDigits) || s.size() > 9) return std::nullopt;
    uint64_t n = 0;
    for (const char c : s) n = n * 10 + static_cast<uint64_t>(c - '0');
    return n;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// "$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<hash>" with parameters
// within bounds; libsodium checks the rest.
bool readableArgon2id(std::string_view s) {
    const auto parts = split(s, '$');
    if (parts.size() != 6 || !parts[0].empty() || parts[1] != "argon2id" || parts[2] != "v=19")
        return false;
    const auto params = split(parts[3], ',');
    if (params.size() != 3 || params[0].substr(0, 2) != "m=" || params[1].substr(0, 2) != "t=" ||
        params[2] != "p=1")
        return false;
    const auto memory = number(params[0].substr(2));
    const auto passes = number(params[1].substr(2));
    return memory && passes && *memory >= 8 && *memory <= kMaxMemoryKiB && *passes >= 1 &&
           *passes <= kMaxPasses && allOf(parts[4], kBase64) && allOf(parts[5], kBase64);
}

using Sha256 = std::array<unsigned char, crypto_hash_sha256_BYTES>;

// The old form: SHA-256 of salt and password, then again of the digest, salt
// and password, iterations times in all; the salt as its hex text.
Sha256 oldDigest(std::string_view password, std::string_view salt, uint64_t iterations) {
    Sha256 d{};
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(salt.data()),
                              salt.size());
    crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(password.data()),
                              password.size());
    crypto_hash_sha256_final(&st, d.data());
    for (uint64_t i = 1; i < iterations; ++i) {
        crypto_hash_sha256_init(&st);
        crypto_hash_sha256_update(&st, d.data(), d.size());
        crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(salt.data()),
                                  salt.size());
        crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(password.data()),
                                  password.size());
        crypto_hash_sha256_final(&st, d.data());
    }
    sodium_memzero(&st, sizeof st);
    return d;
}

PasswordCheck checkOld(const std::string& password, const std::string& hash,
                       const StoredPassword& stored) {
    const auto salt = asciiText(stored.salt, 256);
    const auto iterations = asciiText(stored.iterations, 9);
    // 0 stands for unreadable: a plain number keeps GCC from a false
    // maybe-uninitialized warning on the optional.
    uint64_t count = 0;
    if (iterations) count = number(*iterations).value_or(0);
    if (hash.size() != 2 * crypto_hash_sha256_BYTES || !allOf(hash, kLowerHex) || !salt ||
        !allOf(*salt, kLowerHex) || count < 1 || count > kMaxIterations)
        return PasswordCheck::Unreadable;
    Sha256 want{};
    if (sodium_hex2bin(want.data(), want.size(), hash.data(), hash.size(), nullptr, nullptr,
                       nullptr) != 0)
        return PasswordCheck::Unreadable;
    if (password.empty()) return PasswordCheck::Mismatch;
    Sha256 got = oldDigest(password, *salt, count);
    const bool same = sodium_memcmp(got.data(), want.data(), got.size()) == 0;
    sodium_memzero(got.data(), got.size());
    return same ? PasswordCheck::Match : PasswordCheck::Mismatch;
}

// Enough for the files one process opens; past it the memo starts afresh.
constexpr size_t kMemoSize = 64;

}  // namespace

PasswordMemo::PasswordMemo() {
    initSodium();
    crypto_generichash_keygen(key_.data());
}

PasswordMemo::Digest PasswordMemo::digest(TextView password) const {
    std::string pwd = toUtf8(password);
    Digest d{};
    crypto_generichash(d.data(), d.size(), reinterpret_cast<const unsigned char*>(pwd.data()),
                       pwd.size(), key_.data(), key_.size());
    sodium_memzero(pwd.data(), pwd.size());
    return d;
}

bool PasswordMemo::fits(const std::string& stored, TextView password) const {
    const Digest d = digest(password);
    std::lock_guard lock(m_);
    const auto it = fits_.find(stored);
    return it != fits_.end() && sodium_memcmp(it->second.data(), d.data(), d.size()) == 0;
}

void PasswordMemo::remember(const std::string& stored, TextView password) {
    const Digest d = digest(password);
    std::lock_guard lock(m_);
    if (fits_.size() >= kMemoSize) fits_.clear();
    fits_[stored] = d;
}

std::string hashPassword(TextView password) {
    initSodium();
    std::string pwd = toUtf8(password);
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, pwd.data(), pwd.size(), kOpsLimit, kMemLimit);
    sodium_memzero(pwd.data(), pwd.size());
    if (rc != 0) throw Error(err::kOutOfMemory);
    return std::string(out);
}

PasswordCheck checkPassword(TextView password, const StoredPassword& stored, PasswordMemo* memo) {
    initSodium();
    const auto hash = asciiText(stored.hash, crypto_pwhash_STRBYTES - 1);
    if (!hash) return PasswordCheck::Unreadable;
    std::string pwd = toUtf8(password);
    PasswordCheck result = PasswordCheck::Mismatch;
    if ((*hash)[0] != '$') {
        result = checkOld(pwd, *hash, stored);
    } else if (!readableArgon2id(*hash)) {
        result = PasswordCheck::Unreadable;
    } else if (!pwd.empty() && memo && memo->fits(*hash, password)) {
        result = PasswordCheck::Match;
    } else if (!pwd.empty() &&
               crypto_pwhash_str_verify(hash->c_str(), pwd.data(), pwd.size()) == 0) {
        result = PasswordCheck::Match;
        if (memo) memo->remember(*hash, password);
    }
    sodium_memzero(pwd.data(), pwd.size());
    return result;
}

Text connectPassword(TextView connect) {
    size_t pos = 0;
    while ((pos = find(connect, u"pwd=", pos, Compare::Text)) != Text::npos) {
        if (pos == 0 || connect[pos - 1] == u';' || connect[pos - 1] == u' ') {
            const size_t start = pos + 4;
            const size_t end = connect.find(u';', start);
            return Text(
                connect.substr(start, end == TextView::npos ? TextView::npos : end - start));
        }
        pos += 4;
    }
    return Text();
}

}  // namespace adr::dao
