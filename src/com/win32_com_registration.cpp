/*
 * Writes the class's entries below HKEY_CLASSES_ROOT: the ProgID and its CLSID, the CLSID's local
 * server, ProgID and type library keys. It then registers the type library held in the program
 * file. Unregistering removes the type library, then the CLSID and ProgID trees.
 */
#include <string>

#include "com/win32_com_check.h"
#include "com/win32_com_server.h"

#include <windows.h>

#include <oleauto.h>

#include "kv_AdrBridge.h"

namespace adr::com {

namespace {

constexpr wchar_t kProgId[] = L"kv_AdrBridge.clsAdrList";
constexpr wchar_t kDescription[] = L"kv_AdrBridge.clsAdrList";

std::wstring guidText(const GUID& g) {
    // 40 characters hold the 38 of a braced GUID and the terminator.
    wchar_t text[40] = {};
    StringFromGUID2(g, text, 40);
    return text;
}

// Sets a value of a key below HKEY_CLASSES_ROOT, making the key.
void setValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY k = nullptr;
    check(HRESULT_FROM_WIN32(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &k, nullptr)),
          "RegCreateKeyExW");
    // The size is in bytes and counts the terminator: a three-character value takes 8 bytes.
    const LONG r = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    // Closed before check so a failed write does not keep the key open.
    RegCloseKey(k);
    check(HRESULT_FROM_WIN32(r), "RegSetValueExW");
}

void deleteTree(const std::wstring& key) {
    const LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    // A missing key is not an error, so unregistering twice succeeds.
    if (r == ERROR_FILE_NOT_FOUND) return;
    check(HRESULT_FROM_WIN32(r), "RegDeleteTreeW");
    RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
}

}  // namespace

void registerComServer(const std::filesystem::path& program) {
    const std::wstring clsid = L"CLSID\\" + guidText(CLSID_clsAdrList);
    setValue(kProgId, nullptr, kDescription);
    setValue(std::wstring(kProgId) + L"\\CLSID", nullptr, guidText(CLSID_clsAdrList));
    setValue(clsid, nullptr, kDescription);
    // Quoted so a path with spaces reaches the server as one command.
    setValue(clsid + L"\\LocalServer32", nullptr, L"\"" + program.wstring() + L"\"");
    setValue(clsid + L"\\ProgID", nullptr, kProgId);
    setValue(clsid + L"\\VersionIndependentProgID", nullptr, kProgId);
    setValue(clsid + L"\\TypeLib", nullptr, guidText(LIBID_kv_AdrBridge));
    setValue(clsid + L"\\Version", nullptr, L"1.0");
    setValue(clsid + L"\\Programmable", nullptr, L"");
    // The type library, and with it the interfaces, marshalled by the
    // automation's own proxy.
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads without registering, so RegisterTypeLib records the library with this
    // path.
    check(LoadTypeLibEx(program.c_str(), REGKIND_NONE, &library), "LoadTypeLibEx");
    std::wstring path = program.wstring();
    const HRESULT hr = RegisterTypeLib(library, path.data(), nullptr);
    library->Release();
    check(hr, "RegisterTypeLib");
}

void unregisterComServer() {
    HKEY k = nullptr;
    const std::wstring library = L"TypeLib\\" + guidText(LIBID_kv_AdrBridge);
    // The type library is unregistered only when its key exists, so a never-registered library
    // raises no error.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, library.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
        RegCloseKey(k);
        check(UnRegisterTypeLib(LIBID_kv_AdrBridge, 1, 0, LOCALE_NEUTRAL, SYS_WIN64),
              "UnRegisterTypeLib");
        deleteTree(library);
    }
    deleteTree(L"CLSID\\" + guidText(CLSID_clsAdrList));
    deleteTree(kProgId);
}

}  // namespace adr::com
