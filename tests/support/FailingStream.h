/*
 * Lets tests see how writers cope with a full disk. FailingStream is an ostream whose streambuf
 * keeps bytes in a string up to a fixed capacity and then refuses more, which makes the ostream
 * fail. written() shows what got through.
 */
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace veskar::test {

// An output stream that takes `capacity` bytes and then fails, as a full disk does.
class FailingStream : public std::ostream {
public:
    explicit FailingStream(std::size_t capacity) : std::ostream(&m_buffer), m_buffer(capacity) {}
    const std::string& written() const { return m_buffer.data; }

private:
    struct Buffer : std::streambuf {
        explicit Buffer(std::size_t capacity) : capacity(capacity) {}
        // No put area is set, so every single character comes here. Once data holds capacity
        // bytes, eof is returned and the stream fails.
        int_type overflow(int_type c) override {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            if (data.size() >= capacity) return traits_type::eof();
            data.push_back(traits_type::to_char_type(c));
            return c;
        }
        // Takes only what fits: with capacity 4, write("hello", 5) keeps "hell" and returns 4, and
        // the ostream marks itself bad.
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            auto room = static_cast<std::streamsize>(capacity - data.size());
            auto taken = std::min(n, room);
            data.append(s, static_cast<std::size_t>(taken));
            return taken;
        }
        std::size_t capacity;
        std::string data;
    };
    Buffer m_buffer;
};

} // namespace veskar::test
