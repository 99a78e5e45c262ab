// Claims an instance slot as a program start does and writes what it found into a file:
// "claimed" (then stays until ended) or "running PID".
#include "common/InstanceSlot.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    veskar::InstanceSlot slot(argv[1]);
    auto running = slot.claimOrFindRunning();
    {
        std::ofstream out(std::string(argv[2]) + ".part");
        if (running)
            out << "running " << *running << "\n";
        else
            out << "claimed\n";
    }
    std::rename((std::string(argv[2]) + ".part").c_str(), argv[2]);
    if (running) return 0;
    for (;;)
        ::pause();
}
