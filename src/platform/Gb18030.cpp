#include "platform/Gb18030.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace veskar {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

namespace {

// One iconv pass; `replacement` stands in for each byte the source encoding rejects.
std::string convert(const char* to, const char* from, std::string_view in,
                    std::string_view replacement) {
    if (isAscii(in)) return std::string(in);
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter (a C library without GB18030): the ASCII survives, the rest is marked.
        std::string out;
        for (char c : in)
            if (static_cast<unsigned char>(c) < 0x80)
                out += c;
            else
                out += replacement;
        return out;
    }
    std::string out;
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    while (srcLeft > 0) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        size_t rc = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else { // EILSEQ or EINVAL (cut short at the end): replace one byte, go on
            out.resize(std::max(out.size(), used + replacement.size() + srcLeft * 2 + 16));
            out.replace(used, replacement.size(), replacement);
            used += replacement.size();
            ++src;
            --srcLeft;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    out.resize(used);
    return out;
}

} // namespace

std::string ansiToUtf8(std::string_view ansi) {
    return convert("UTF-8", "GB18030", ansi, "\xEF\xBF\xBD");
}

std::string ansiBufferToUtf8(std::string&& ansi) {
    if (isAscii(ansi)) return std::move(ansi);
    return ansiToUtf8(std::string_view(ansi));
}

std::string utf8ToAnsi(std::string_view utf8) {
    return convert("GB18030", "UTF-8", utf8, "?");
}

} // namespace veskar
