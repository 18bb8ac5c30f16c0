#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#define UNICODE
#include <windows.h>

#include "platform/environment.h"
#include "platform/win32_text.h"
#include "text/convert.h"

namespace adr {

// The wide variable: getenv gives the ANSI code page's version, which loses
// every letter outside it (a folder named "Grüße" on a Greek system).
std::optional<std::string> ProcessEnvironment::get(const std::string& name) const {
    const Text wideName = fromUtf8(name);
    std::wstring value(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wide(wideName), value.data(),
                                                  static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < value.size()) {
            value.resize(n);
            return toUtf8(fromWide(value.c_str(), value.size()));
        }
        value.resize(n);  // n counts the terminating NUL here
    }
}

}  // namespace adr
