#include "runtime/dao/password_hash.h"

#include <random>

#include "runtime/dao/sha256.h"
#include "text/convert.h"
#include "text/strings.h"

namespace adr::dao {

namespace {
constexpr int kIterations = 4096;

std::string derive(TextView password, const std::string& salt, int iterations) {
    const std::string pwd = toUtf8(password);
    Digest d = sha256(salt + pwd);
    for (int i = 1; i < iterations; ++i) {
        Sha256 s;
        s.update(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
        s.update(salt);
        s.update(pwd);
        d = s.finish();
    }
    return toHex(d.data(), d.size());
}
}  // namespace

PasswordHash hashPassword(TextView password) {
    std::random_device rd;
    uint8_t salt[16];
    for (auto& b : salt) b = static_cast<uint8_t>(rd());
    PasswordHash h;
    h.salt = toHex(salt, sizeof salt);
    h.iterations = kIterations;
    h.hash = derive(password, h.salt, h.iterations);
    return h;
}

bool checkPassword(TextView password, const PasswordHash& stored) {
    if (stored.iterations < 1 || stored.iterations > 10'000'000) return false;
    const std::string h = derive(password, stored.salt, stored.iterations);
    if (h.size() != stored.hash.size()) return false;
    unsigned diff = 0;  // the same time for every wrong password
    for (size_t i = 0; i < h.size(); ++i) diff |= static_cast<unsigned>(h[i] ^ stored.hash[i]);
    return diff == 0;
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
