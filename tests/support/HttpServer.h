#pragma once

#include "TempDir.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace veskar::test {

// The HTTP server of tests/fixtures/http_server.py on 127.0.0.1 and an ephemeral port,
// serving the files of root(); rules() may change the answer for a path (see the script).
// Stopped when the object goes away.
class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return m_port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    const std::filesystem::path& root() const { return m_root; }
    // Replaces the rules: a JSON object of path to rule.
    void setRules(const std::string& json) const;
    // The paths requested so far, in order.
    std::vector<std::string> requests() const;
    void stop();

private:
    TempDir m_dir;
    std::filesystem::path m_root;
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace veskar::test
