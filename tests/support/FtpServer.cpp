/*
 * Starts the FTP fixture script with the root folder, the account, the permission string and the
 * port file as arguments, adding "stall" for the stalling mode.
 */
#include "FtpServer.h"

namespace veskar::test {

FtpServer::FtpServer(const std::string& permissions, Mode mode) {
    std::vector<std::string> argv{
        "/usr/bin/python3", std::string(VESKAR_FIXTURES) + "/ftp_server.py",
        root().string(),    User,
        Password,           permissions,
        portFile().string()};
    if (mode == Mode::Stalling) argv.push_back("stall");
    start(argv, "FTP");
}

} // namespace veskar::test
