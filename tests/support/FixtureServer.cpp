/*
 * Starts a fixture server process and stops it again. The port is learned from a file the server
 * writes in this object's own temporary folder.
 */
#include "FixtureServer.h"

#include "Process.h"

#include <stdexcept>

namespace veskar::test {

FixtureServer::FixtureServer() : m_root(m_dir / "root") {
    std::filesystem::create_directories(m_root);
}

FixtureServer::~FixtureServer() {
    stop();
}

void FixtureServer::start(const std::vector<std::string>& argv, const std::string& what) {
    m_pid = startProcess(argv);
    m_port = waitForPortFile(portFile());
    if (m_port == 0) {
        // The half-started process is stopped before the throw.
        stop();
        throw std::runtime_error("the " + what + " server did not start");
    }
}

void FixtureServer::stop() {
    if (m_pid > 0) stopProcess(m_pid);
    m_pid = -1;
}

} // namespace veskar::test
