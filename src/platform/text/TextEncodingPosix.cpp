#include "platform/text/TextEncoding.h"

#include <cerrno>
#include <iconv.h>

namespace {

// One conversion with glibc iconv. With lossy set, an unconvertible byte becomes '?' and the
// conversion goes on behind it.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out, bool lossy) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string result;
    result.reserve(in.size() * 3 / 2 + 8);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[1024];
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        result.append(buffer, size_t(dst - buffer));
        if (r != size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: a sequence that does not convert, or one cut off at the end.
        if (!lossy) {
            ok = false;
            break;
        }
        result.push_back('?');
        ++src;
        --srcLeft;
    }
    if (ok) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        if (::iconv(cd, nullptr, nullptr, &dst, &dstLeft) == size_t(-1) && !lossy)
            ok = false;
        result.append(buffer, size_t(dst - buffer));
    }
    ::iconv_close(cd);
    if (ok)
        out = std::move(result);
    return ok;
}

} // namespace

bool Cp932ToUtf8(std::string_view cp932, std::string& out) {
    return Convert("UTF-8", "CP932", cp932, out, false);
}

bool Utf8ToCp932(std::string_view utf8, std::string& out) {
    return Convert("CP932", "UTF-8", utf8, out, false);
}

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
    std::string out;
    if (!Convert("UTF-8", "CP932", cp932, out, true))
        out.assign(cp932.size(), '?');
    return out;
}
