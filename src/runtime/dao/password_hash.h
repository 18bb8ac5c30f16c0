#pragma once
// The database password as the file keeps it in _adr_meta, never the password
// itself. New hashes are Argon2id (libsodium's crypto_pwhash_str): the one row
// pwd_hash holds a string that names the algorithm and its parameters besides
// salt and hash ("$argon2id$v=19$m=65536,t=2,p=1$<salt>$<hash>"). Files written
// before keep three rows, pwd_salt (hex), pwd_iterations and pwd_hash (hex of
// an iterated, salted SHA-256); that form is still checked, never written.

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "text/text.h"
#include "text/variant.h"

namespace adr::dao {

inline constexpr const char* kMetaPasswordHash = "pwd_hash";
inline constexpr const char* kMetaPasswordSalt = "pwd_salt";
inline constexpr const char* kMetaPasswordIterations = "pwd_iterations";

// The password rows of a file as they are stored; a missing row is nullopt.
struct StoredPassword {
    std::optional<Variant> hash;
    std::optional<Variant> salt;
    std::optional<Variant> iterations;
};

enum class PasswordCheck { Match, Mismatch, Unreadable };

// The Argon2id hashes a password was found to fit, so that a process that
// opens the same file again and again pays for Argon2id once (an open would
// otherwise cost a tenth of a second each time). It keeps a BLAKE2b of the
// password under a key of its own, never the password. Thread-safe.
class PasswordMemo {
  public:
    PasswordMemo();
    bool fits(const std::string& stored, TextView password) const;
    void remember(const std::string& stored, TextView password);

  private:
    using Digest = std::array<unsigned char, 32>;
    Digest digest(TextView password) const;

    std::array<unsigned char, 32> key_{};
    mutable std::mutex m_;
    std::map<std::string, Digest> fits_;
};

// The pwd_hash value of the new form, salted afresh. Throws Error 7 when the
// memory the hash needs cannot be had.
std::string hashPassword(TextView password);

// Whether the password fits the stored rows, in the same time for every wrong
// password of a form. Unreadable: the rows are no form this library knows (a
// value of the wrong type or length, an unknown algorithm, parameters out of
// range, characters a hash never has); nothing is computed then. An empty
// password never matches. A memo answers for hashes it has seen fit, and
// learns those it finds fit.
PasswordCheck checkPassword(TextView password, const StoredPassword& stored,
                            PasswordMemo* memo = nullptr);

// The value of "pwd=" in a Jet connect text (key without regard to letter
// case, value up to the next ";"); empty when there is none.
Text connectPassword(TextView connect);

}  // namespace adr::dao
