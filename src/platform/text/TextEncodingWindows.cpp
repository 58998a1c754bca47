#include "platform/text/TextEncoding.h"

#include <windows.h>

namespace {

constexpr UINT kCp932 = 932;

// One conversion through UTF-16; false when the input does not convert in full.
bool Convert(UINT to, UINT from, std::string_view in, std::string& out) {
    if (in.empty()) {
        out.clear();
        return true;
    }
    const int wideLength =
        ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), nullptr, 0);
    if (wideLength <= 0)
        return false;
    std::wstring wide(size_t(wideLength), L'\0');
    ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), wide.data(), wideLength);
    // UTF-8 reports what it cannot hold by failing; CP932 by a default character, unless a nearest
    // one is put in its place, which is not the character the text had.
    BOOL usedDefault = FALSE;
    const DWORD flags = to == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL* const defaultFlag = to == CP_UTF8 ? nullptr : &usedDefault;
    const int length =
        ::WideCharToMultiByte(to, flags, wide.data(), wideLength, nullptr, 0, nullptr, defaultFlag);
    if (length <= 0 || usedDefault)
        return false;
    std::string result(size_t(length), '\0');
    ::WideCharToMultiByte(to, flags, wide.data(), wideLength, result.data(), length, nullptr, defaultFlag);
    if (usedDefault)
        return false;
    out = std::move(result);
    return true;
}

bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

} // namespace

bool Cp932ToUtf8(std::string_view cp932, std::string& out) {
    return Convert(CP_UTF8, kCp932, cp932, out);
}

bool Utf8ToCp932(std::string_view utf8, std::string& out) {
    return Convert(kCp932, CP_UTF8, utf8, out);
}

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
    std::string out;
    if (Convert(CP_UTF8, kCp932, cp932, out))
        return out;
    // Character by character: one that does not convert becomes '?', and the text goes on at the
    // byte after its first.
    out.clear();
    size_t at = 0;
    while (at < cp932.size()) {
        const size_t length =
            IsLeadByte(static_cast<unsigned char>(cp932[at])) && at + 1 < cp932.size() ? 2 : 1;
        std::string one;
        if (Convert(CP_UTF8, kCp932, cp932.substr(at, length), one)) {
            out += one;
            at += length;
        } else {
            out.push_back('?');
            ++at;
        }
    }
    return out;
}
