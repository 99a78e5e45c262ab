#include "FtpServer.h"

#include "Process.h"

#include <stdexcept>

namespace veskar::test {

FtpServer::FtpServer(const std::string& permissions, Mode mode) : m_root(m_dir / "root") {
    std::filesystem::create_directories(m_root);
    auto portFile = m_dir / "port";
    std::vector<std::string> argv{
        "/usr/bin/python3", std::string(VESKAR_FIXTURES) + "/ftp_server.py",
        m_root.string(),    User,
        Password,           permissions,
        portFile.string()};
    if (mode == Mode::Stalling) argv.push_back("stall");
    m_pid = startProcess(argv);
    m_port = waitForPortFile(portFile);
    if (m_port == 0) {
        stop();
        throw std::runtime_error("the FTP server did not start");
    }
}

FtpServer::~FtpServer() {
    stop();
}

void FtpServer::stop() {
    if (m_pid > 0) stopProcess(m_pid);
    m_pid = -1;
}

} // namespace veskar::test
