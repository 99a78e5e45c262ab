#pragma once

#include <unistd.h>

#include <cerrno>
#include <streambuf>

namespace veskar::platform {

// An output buffer straight onto a descriptor: what is written reaches only the file that
// the descriptor is, never another file found by name. error() is the errno of a failed
// write.
class FdWriteBuffer : public std::streambuf {
public:
    explicit FdWriteBuffer(int fd) : m_fd(fd) { setp(m_buffer, m_buffer + sizeof m_buffer); }
    int error() const { return m_error; }

protected:
    int_type overflow(int_type c) override {
        if (!flushBuffer()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return flushBuffer() ? 0 : -1; }

private:
    bool flushBuffer() {
        const char* p = pbase();
        while (p < pptr()) {
            ssize_t n = ::write(m_fd, p, static_cast<size_t>(pptr() - p));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_error = n < 0 ? errno : EIO;
                return false;
            }
            p += n;
        }
        setp(m_buffer, m_buffer + sizeof m_buffer);
        return true;
    }
    int m_fd;
    int m_error = 0;
    char m_buffer[65536];
};

// An input buffer reading a descriptor from its current offset.
class FdReadBuffer : public std::streambuf {
public:
    explicit FdReadBuffer(int fd) : m_fd(fd) {}
    int error() const { return m_error; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        ssize_t n;
        do {
            n = ::read(m_fd, m_buffer, sizeof m_buffer);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            if (n < 0) m_error = errno;
            return traits_type::eof();
        }
        setg(m_buffer, m_buffer, m_buffer + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    int m_fd;
    int m_error = 0;
    char m_buffer[65536];
};

} // namespace veskar::platform
