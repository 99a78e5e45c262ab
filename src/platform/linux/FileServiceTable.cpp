/*
 * Keeps a table of services as files in one folder. Each "<name>.service" holds three lines
 * (display name, image path, numeric state) and is rewritten whole through replaceFile on each
 * change. FileServiceTable also tells runs apart with flock. Each run keeps a shared lock on
 * "<name>.users" while it holds a service, and a "<name>.gate" lock makes taking and dropping a
 * hold one step at a time. DeleteFileDevices hands out a DeleteFileDevice only while the
 * delete-file record says running; the device removes one regular file named by a Windows path.
 */
#include "platform/ServiceManager.h"

#include "platform/AtomicFile.h"
#include "platform/DeleteFileDriver.h"
#include "platform/DriveFiles.h"
#include "platform/Gb18030.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace veskar::platform {

namespace fs = std::filesystem;

namespace {

struct ServiceRecord {
    std::string displayName;
    fs::path image;
    int state = ServiceStateStopped;
};

fs::path recordPath(const fs::path& table, const std::string& name) {
    return table / (name + ".service");
}

// Gives nothing only when the file can't be opened or a read fails for a reason other than
// reaching its end. A state line that isn't a number reads as 0.
std::optional<ServiceRecord> readRecord(const fs::path& table, const std::string& name) {
    std::ifstream in(recordPath(table, name));
    if (!in) return std::nullopt;
    ServiceRecord r;
    std::string state;
    std::getline(in, r.displayName);
    std::string image;
    std::getline(in, image);
    r.image = image;
    std::getline(in, state);
    r.state = std::atoi(state.c_str());
    if (!in && !in.eof()) return std::nullopt;
    return r;
}

// True only when replaceFile returns 0.
bool writeRecord(const fs::path& table, const std::string& name, const ServiceRecord& r) {
    return replaceFile(recordPath(table, name), r.displayName + "\n" + r.image.string() + "\n" +
                                                    std::to_string(r.state) + "\n") == 0;
}

class FileServiceTable : public ServiceControlManager {
public:
    explicit FileServiceTable(fs::path folder) : m_folder(std::move(folder)) {}

    // Errors from create_directories are ignored. The result rests on the folder existing and
    // access granting write.
    bool open() override {
        std::error_code ec;
        fs::create_directories(m_folder, ec);
        return fs::is_directory(m_folder, ec) && ::access(m_folder.c_str(), W_OK) == 0;
    }
    // An unknown or unreadable record gives ServiceStateNone.
    int queryState(const std::string& name) override {
        auto r = readRecord(m_folder, name);
        return r ? r->state : ServiceStateNone;
    }
    // Refused when a readable record already exists; a new service starts stopped.
    bool create(const std::string& name, const std::string& displayName,
                const fs::path& image) override {
        if (readRecord(m_folder, name)) return false;
        return writeRecord(m_folder, name, ServiceRecord{displayName, image, ServiceStateStopped});
    }
    // Nothing is run: the image only has to be a regular file before the state is written as
    // running. A running service may be started again.
    bool start(const std::string& name) override {
        auto r = readRecord(m_folder, name);
        std::error_code ec;
        if (!r || !fs::is_regular_file(r->image, ec)) return false; // the image won't load
        r->state = ServiceStateRunning;
        return writeRecord(m_folder, name, *r);
    }
    // Only a running service can be stopped; anything else gives false without writing.
    bool stop(const std::string& name) override {
        auto r = readRecord(m_folder, name);
        if (!r || r->state != ServiceStateRunning) return false;
        r->state = ServiceStateStopped;
        return writeRecord(m_folder, name, *r);
    }
    // False when no record existed. The .gate and .users files are left behind.
    bool remove(const std::string& name) override {
        std::error_code ec;
        return fs::remove(recordPath(m_folder, name), ec);
    }
    // True when this run is the only holder. Example: run A takes the exclusive lock, so it is
    // alone, then turns it into a shared one. Run B's exclusive try then fails on A's shared lock,
    // so B gets false and takes a shared lock too. A second hold by the same run returns true at
    // once.
    bool hold(const std::string& name) override {
        if (m_held.count(name)) return true;
        UniqueFd gate = lockedGate(name);
        UniqueFd users = openLockFile(name + ".users");
        // The hold isn't kept in m_held here, so a later release also returns true.
        if (!users.valid()) return true; // no way to tell the runs apart: this one acts alone
        // Under the gate no other run takes or drops a hold, so the exclusive lock taken
        // and turned into a shared one tells whether anyone else holds the service.
        bool alone = ::flock(users.get(), LOCK_EX | LOCK_NB) == 0;
        ::flock(users.get(), LOCK_SH);
        // Keeping the descriptor open keeps the shared lock for as long as the hold lasts.
        m_held.emplace(name, std::move(users));
        return alone;
    }
    // True when this run was the last holder: under the gate, the exclusive try succeeds only if
    // no other run's shared lock remains. A name never held gives true.
    bool release(const std::string& name) override {
        auto held = m_held.find(name);
        if (held == m_held.end()) return true;
        UniqueFd gate = lockedGate(name);
        bool last = ::flock(held->second.get(), LOCK_EX | LOCK_NB) == 0;
        m_held.erase(held); // closing the file lets go of its lock
        return last;
    }

private:
    // open() runs first so the folder exists even if the table was never opened. Files are made
    // 0600 and are never reached through a link.
    UniqueFd openLockFile(const std::string& fileName) {
        open();
        return UniqueFd(
            ::open((m_folder / fileName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    }
    // The gate's lock, held while the returned file is open.
    UniqueFd lockedGate(const std::string& name) {
        // A new gate file is opened on each call. The lock is retried after EINTR; a gate that
        // won't open comes back invalid without any wait.
        UniqueFd gate = openLockFile(name + ".gate");
        if (gate.valid())
            while (::flock(gate.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        return gate;
    }

    fs::path m_folder;
    std::map<std::string, UniqueFd> m_held; // the services this run holds: their "users" files
};

// m_drives is a reference to the DriveMap of the DeleteFileDevices that made it, so the device
// must not outlive that opener.
class DeleteFileDevice : public DeviceHandle {
public:
    explicit DeleteFileDevice(const DriveMap& drives) : m_drives(drives) {}
    bool ioControl(std::uint32_t code, const void* input, std::size_t inputSize, void* output,
                   std::size_t outputSize) override {
        // Only the delete-file code with input is served. strnlen keeps the read within inputSize
        // even when the text has no terminator.
        if (code != DeleteFileControlCode || !input) return false;
        // The path arrives in the ANSI code page, as the driver's callers write it.
        const char* text = static_cast<const char*>(input);
        std::string path = ansiToUtf8(std::string_view(text, strnlen(text, inputSize)));
        // Resolved from the drive's root without following a link, and removed relative to
        // its folder: a folder swapped for a link never leads the removal elsewhere.
        auto place = DriveFiles(m_drives).placeOf(path);
        bool regular = false;
        // Removes only when the place resolves and the name, statted without following a link, is
        // a regular file. A folder, link or missing entry gives false.
        bool removed = place && stampAt(place->folder.get(), place->name, &regular) && regular &&
                       ::unlinkat(place->folder.get(), place->name.c_str(), 0) == 0;
        // The reply is cut to outputSize - 1 bytes and always terminated. outputSize 3 on failure
        // gives "FA".
        if (output && outputSize > 0) {
            const char* reply = removed ? "OK" : "FAILED";
            std::strncpy(static_cast<char*>(output), reply, outputSize - 1);
            static_cast<char*>(output)[outputSize - 1] = '\0';
        }
        return removed;
    }

private:
    const DriveMap& m_drives;
};

class DeleteFileDevices : public DeviceOpener {
public:
    DeleteFileDevices(fs::path table, DriveMap drives)
        : m_table(std::move(table)), m_drives(std::move(drives)) {}
    // The record is checked at each open, so stopping the service blocks new devices but not ones
    // already handed out.
    std::unique_ptr<DeviceHandle> openDevice(const std::string& name) override {
        if (name != DeleteFileDeviceName) return nullptr;
        auto r = readRecord(m_table, DeleteFileServiceName);
        std::error_code ec;
        if (!r || r->state != ServiceStateRunning || !fs::is_regular_file(r->image, ec))
            return nullptr;
        return std::make_unique<DeleteFileDevice>(m_drives);
    }

private:
    fs::path m_table;
    DriveMap m_drives;
};

} // namespace

std::unique_ptr<ServiceControlManager> makeFileServiceTable(fs::path tableFolder) {
    return std::make_unique<FileServiceTable>(std::move(tableFolder));
}

// The opener keeps its own DriveMap, which each device it hands out refers to.
std::unique_ptr<DeviceOpener> makeDeleteFileDevices(fs::path tableFolder, DriveMap drives) {
    return std::make_unique<DeleteFileDevices>(std::move(tableFolder), std::move(drives));
}

// Uses a per-user folder under XDG_RUNTIME_DIR when that is set and non-empty. Otherwise the uid
// keeps users apart in /tmp: uid 1000 gives /tmp/veskar-services-1000.
fs::path defaultServiceTableFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return fs::path(runtime) / "veskar-services";
    return fs::path("/tmp") / ("veskar-services-" + std::to_string(::getuid()));
}

} // namespace veskar::platform
