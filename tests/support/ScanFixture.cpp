/*
 * Builds a scan test environment in a temporary folder. The data tool lays out the program folder,
 * and drive C: is mapped into the temporary folder through the product ini. The signature store,
 * engine and result rows are then made on first use. Tests write files, sign them and write lists
 * first, then call engine() or scan(), since the store is loaded only on that first call. scan()
 * runs one session to its end and publishes its rows, which detectionPaths and suspiciousPaths
 * then read.
 */
#include "ScanFixture.h"

#include "common/Fingerprint.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/ProductSettings.h"
#include "platform/ProgramFolder.h"
#include "scanner/PublishPendingRows.h"
#include "tools/ProgramFolderInit.h"
#include "tools/SignatureLists.h"
#include "tools/ZipListWriter.h"

#include <stdexcept>
#include <thread>

namespace veskar::test {

namespace {

// Turns a failed Result into an exception carrying its message, so a failing setup step stops the
// constructor or call at once.
void check(const Result<void>& r) {
    if (!r) throw std::runtime_error(r.error().message);
}

} // namespace

// m_dir is declared before m_programFolder, so the temporary folder exists when the program folder
// path is derived from it; windows/system32 is created so the Windows folder C:\windows exists on
// the drive.
ScanFixture::ScanFixture() : m_programFolder(m_dir / "program") {
    check(tools::initProgramFolder(m_programFolder));
    std::filesystem::create_directories(drive() / "windows/system32");
    setDrive('C', drive(), "fixed");
    m_folders = BuildSpecialFolderList();
}

void ScanFixture::setDrive(char letter, const std::filesystem::path& root,
                           const std::string& type) {
    // Each call loads, edits and saves the whole ini, so drives written earlier survive; a second
    // call for the same letter overwrites its root and its ".type" entry.
    ProfileFile ini = ProfileFile::load(m_programFolder / ProductIniName);
    ini.write("drives", std::string(1, letter), root.string());
    ini.write("drives", std::string(1, letter) + ".type", type);
    check(ini.save(m_programFolder / ProductIniName));
}

platform::DriveMap ScanFixture::drives() const {
    // Read from the ini on every call, so a drive added with setDrive shows up here; the engine
    // receives the map only when it is created.
    return ProductSettings::load(m_programFolder).drives();
}

std::filesystem::path ScanFixture::nativeOf(const std::string& windowsPath) const {
    auto native = drives().toNative(windowsPath);
    // A Windows path on no registered drive throws instead of yielding an empty path.
    if (!native) throw std::runtime_error("not on a drive: " + windowsPath);
    return *native;
}

std::filesystem::path ScanFixture::file(const std::string& windowsPath, const std::string& bytes) {
    auto native = nativeOf(windowsPath);
    // m_dir.write takes a name relative to the temporary folder, so the native path is made
    // relative to it first.
    std::string relative = std::filesystem::relative(native, m_dir.path()).string();
    return m_dir.write(relative, bytes);
}

std::string ScanFixture::keyOf(const std::filesystem::path& native) {
    // Reduces the digest text of the file's current bytes, with ScannerDigestFallback as the
    // fallback; sign stores exactly this key, so rewriting the file after signing changes its key.
    return ReducedFingerprint(FileDigestText(native, ScannerDigestFallback));
}

void ScanFixture::sign(const std::string& kind, const std::string& threat,
                       const std::string& windowsPath) {
    check(tools::addSignatureKeys(m_programFolder, kind, threat, {keyOf(nativeOf(windowsPath))}));
}

void ScanFixture::writeList(const std::string& name, const std::vector<std::string>& lines) {
    check(WriteListFile(platform::programFile(m_programFolder, name), lines, ScannerListFileSeed));
}

void ScanFixture::writeZipList(const std::string& name, const std::vector<std::string>& lines) {
    // The zip password comes from the program folder's settings, the same source engine() uses to
    // read the lists back.
    std::string password = ProductSettings::load(m_programFolder).value(ProductKeys::ZipPassword);
    check(tools::writeZipList(platform::programFile(m_programFolder, name), lines, password));
}

scanner::ScanEngine& ScanFixture::engine() {
    if (!m_engine) {
        std::string password =
            ProductSettings::load(m_programFolder).value(ProductKeys::ZipPassword);
        // A load error throws with its text, so a malformed list fails the test here rather than
        // giving an empty store.
        auto load = scanner::LoadSignatureStore(m_programFolder, password, m_folders);
        if (load.error) throw std::runtime_error(*load.error);
        m_store = std::make_unique<scanner::SignatureStore>(std::move(load.store));
        m_engine =
            std::make_unique<scanner::ScanEngine>(m_programFolder, drives(), m_folders, *m_store);
        // The rows take the engine's listed paths, so they can only be built once the engine
        // exists.
        m_rows = std::make_unique<scanner::ResultRows>(m_engine->listedPaths());
    }
    return *m_engine;
}

scanner::ResultRows& ScanFixture::rows() {
    // Called for its side effect: the rows exist once the engine does, even before any scan.
    engine();
    return *m_rows;
}

void ScanFixture::scan(scanner::SessionRequest request) {
    // The closing pause is set to zero so the session ends as soon as its work is done.
    request.endDelay = std::chrono::milliseconds(0);
    engine().startSession(std::move(request));
    // A session still running after 60 seconds throws instead of hanging the test.
    if (!m_engine->waitForSessionEnd(std::chrono::seconds(60)))
        throw std::runtime_error("the session did not end");
    // The end of a session does not wait for the counting worker; the tests read its count.
    while (m_engine->workerRunning(scanner::Worker::Counting))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // What the session found is visible in m_rows only after this step.
    scanner::PublishPendingRows(*m_engine, *m_rows);
}

std::vector<std::string> ScanFixture::detectionPaths() const {
    std::vector<std::string> paths;
    for (const auto& row : m_rows->detections())
        paths.push_back(row.path);
    return paths;
}

std::vector<std::string> ScanFixture::suspiciousPaths() const {
    std::vector<std::string> paths;
    for (const auto& row : m_rows->suspicious())
        paths.push_back(row.path);
    return paths;
}

} // namespace veskar::test
