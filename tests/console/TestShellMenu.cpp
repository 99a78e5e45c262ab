// A stand-in for the file-manager menu library: each entry point appends its name to the file
// named by VESKAR_SHELLMENU_LOG and answers 0. Built without DllUnregisterServer when
// ONLY_REGISTER is defined.
#include <cstdlib>
#include <fstream>

namespace {

long note(const char* what) {
    if (const char* log = std::getenv("VESKAR_SHELLMENU_LOG"))
        std::ofstream(log, std::ios::app) << what << "\n";
    return 0;
}

} // namespace

extern "C" long DllRegisterServer() {
    return note("register");
}

#ifndef ONLY_REGISTER
extern "C" long DllUnregisterServer() {
    return note("unregister");
}
#endif
