/*
 * Starts the HTTP fixture script with its root, its port file and a rules file path. setRules
 * rewrites that rules file, and requests() reads requests.log from the same folder, one path per
 * line.
 */
#include "HttpServer.h"

#include <sstream>

namespace veskar::test {

HttpServer::HttpServer() {
    start({"/usr/bin/python3", std::string(VESKAR_FIXTURES) + "/http_server.py", root().string(),
           portFile().string(), (dir() / "rules.json").string()},
          "HTTP");
}

void HttpServer::setRules(const std::string& json) const {
    TempDir::writeAt(dir() / "rules.json", json);
}

std::vector<std::string> HttpServer::requests() const {
    std::vector<std::string> paths;
    std::istringstream in(readAll(dir() / "requests.log"));
    for (std::string line; std::getline(in, line);)
        paths.push_back(line);
    return paths;
}

} // namespace veskar::test
