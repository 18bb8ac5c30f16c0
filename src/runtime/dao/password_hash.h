#pragma once
// The database password as the file keeps it: a random salt and an iterated,
// salted SHA-256 hash, never the password itself.

#include <string>

#include "text/text.h"

namespace adr::dao {

struct PasswordHash {
    std::string salt;  // hex
    int iterations = 0;
    std::string hash;  // hex
};

PasswordHash hashPassword(TextView password);
bool checkPassword(TextView password, const PasswordHash& stored);
// The value of "pwd=" in a Jet connect text (key without regard to letter
// case, value up to the next ";"); empty when there is none.
Text connectPassword(TextView connect);

}  // namespace adr::dao
