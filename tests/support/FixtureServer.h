#pragma once

#include "TempDir.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace veskar::test {

// A server script of tests/fixtures on 127.0.0.1 and an ephemeral port, with a folder of its
// own and the root() it serves below it; stopped when the object goes away.
class FixtureServer {
public:
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    int port() const { return m_port; }
    const std::filesystem::path& root() const { return m_root; }
    void stop();

protected:
    FixtureServer();
    const TempDir& dir() const { return m_dir; }
    // Where the server writes the port it listens on.
    std::filesystem::path portFile() const { return m_dir / "port"; }
    // Runs `argv` and waits for the port; throws "the <what> server did not start".
    void start(const std::vector<std::string>& argv, const std::string& what);

private:
    TempDir m_dir;
    std::filesystem::path m_root;
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace veskar::test
