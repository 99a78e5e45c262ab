#include "HttpServer.h"

#include "Process.h"

#include <sstream>
#include <stdexcept>

namespace veskar::test {

HttpServer::HttpServer() : m_root(m_dir / "root") {
    std::filesystem::create_directories(m_root);
    auto portFile = m_dir / "port";
    m_pid = startProcess({"/usr/bin/python3", std::string(VESKAR_FIXTURES) + "/http_server.py",
                          m_root.string(), portFile.string(), (m_dir / "rules.json").string()});
    m_port = waitForPortFile(portFile);
    if (m_port == 0) {
        stop();
        throw std::runtime_error("the HTTP server did not start");
    }
}

HttpServer::~HttpServer() {
    stop();
}

void HttpServer::setRules(const std::string& json) const {
    TempDir::writeAt(m_dir / "rules.json", json);
}

std::vector<std::string> HttpServer::requests() const {
    std::vector<std::string> paths;
    std::istringstream in(readAll(m_dir / "requests.log"));
    for (std::string line; std::getline(in, line);)
        paths.push_back(line);
    return paths;
}

void HttpServer::stop() {
    if (m_pid > 0) stopProcess(m_pid);
    m_pid = -1;
}

} // namespace veskar::test
