#pragma once

#include "FixtureServer.h"

#include <string>

namespace veskar::test {

// The FTP server of tests/fixtures/ftp_server.py on 127.0.0.1 and an ephemeral port, with one
// account whose root is root(); stopped when the object goes away.
class FtpServer : public FixtureServer {
public:
    static constexpr const char* User = "samples@veskar.test";
    static constexpr const char* Password = "Tz7vRb3LqX9e";

    enum class Mode { Normal, Stalling }; // a stalling server never reads uploaded data
    explicit FtpServer(const std::string& permissions = "elradfmw", Mode mode = Mode::Normal);
};

} // namespace veskar::test
