#pragma once

#include "FixtureServer.h"

#include <string>
#include <vector>

namespace veskar::test {

// The HTTP server of tests/fixtures/http_server.py on 127.0.0.1 and an ephemeral port,
// serving the files of root(); rules() may change the answer for a path (see the script).
// Stopped when the object goes away.
class HttpServer : public FixtureServer {
public:
    HttpServer();

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port()) + "/"; }
    // Replaces the rules: a JSON object of path to rule.
    void setRules(const std::string& json) const;
    // The paths requested so far, in order.
    std::vector<std::string> requests() const;
};

} // namespace veskar::test
