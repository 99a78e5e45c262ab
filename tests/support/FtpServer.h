#pragma once

#include "TempDir.h"

#include <sys/types.h>

#include <string>

namespace veskar::test {

// The FTP server of tests/fixtures/ftp_server.py on 127.0.0.1 and an ephemeral port, with one
// account whose root is root(); stopped when the object goes away.
class FtpServer {
public:
    static constexpr const char* User = "samples@veskar.test";
    static constexpr const char* Password = "Tz7vRb3LqX9e";

    enum class Mode { Normal, Stalling }; // a stalling server never reads uploaded data
    explicit FtpServer(const std::string& permissions = "elradfmw", Mode mode = Mode::Normal);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    int port() const { return m_port; }
    const std::filesystem::path& root() const { return m_root; }
    void stop();

private:
    TempDir m_dir;
    std::filesystem::path m_root;
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace veskar::test
