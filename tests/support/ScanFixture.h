#pragma once

#include "TempDir.h"
#include "common/SpecialFolders.h"
#include "platform/DriveMap.h"
#include "scanner/ResultRows.h"
#include "scanner/ScanEngine.h"
#include "scanner/SignatureStore.h"

#include <memory>
#include <string>
#include <vector>

namespace veskar::test {

// A program folder made by the data tool plus a drive C: of its own (and more drives on
// request), for tests of the scan engine. Windows paths "C:\..." map into the temporary
// folder; the Windows folder is C:\windows.
class ScanFixture {
public:
    ScanFixture();

    const std::filesystem::path& programFolder() const { return m_programFolder; }
    std::filesystem::path drive() const { return m_dir / "c"; }
    std::filesystem::path nativeOf(const std::string& windowsPath) const;

    // Writes a file below drive C: given in Windows form ("C:\windows\x.exe").
    std::filesystem::path file(const std::string& windowsPath, const std::string& bytes);
    static std::string mz(const std::string& tag) { return "MZ" + tag; }
    static std::string keyOf(const std::filesystem::path& native);

    // Signs a file with the data tool: kind is "--name", "--deep", "--clean", ...
    void sign(const std::string& kind, const std::string& threat, const std::string& windowsPath);
    // Writes a list file of the program folder encoded with the scanner's list seed.
    void writeList(const std::string& name, const std::vector<std::string>& plainLines);
    void writeZipList(const std::string& name, const std::vector<std::string>& lines);
    void setDrive(char letter, const std::filesystem::path& root, const std::string& type);

    // Loads the store (after the lists are written) and makes an engine over it.
    scanner::ScanEngine& engine();
    scanner::ResultRows& rows();
    const SpecialFolderList& folders() const { return m_folders; }
    platform::DriveMap drives() const;

    // Runs one session to its end and publishes what it found.
    void scan(scanner::SessionRequest request);
    std::vector<std::string> detectionPaths() const;
    std::vector<std::string> suspiciousPaths() const;

private:
    TempDir m_dir;
    std::filesystem::path m_programFolder;
    SpecialFolderList m_folders;
    std::unique_ptr<scanner::SignatureStore> m_store;
    std::unique_ptr<scanner::ScanEngine> m_engine;
    std::unique_ptr<scanner::ResultRows> m_rows;
};

} // namespace veskar::test
