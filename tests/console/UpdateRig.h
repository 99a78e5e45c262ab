#pragma once
// A program folder and an update server on 127.0.0.1 with a signing key of its own, for the
// update tests: the manifest and every package are published signed as the maker signs them.
#include "HttpServer.h"
#include "Process.h"
#include "RecordingLauncher.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "common/PackageSignature.h"
#include "common/ProfileFile.h"
#include "common/UpdateManifest.h"
#include "console/ConsoleModel.h"
#include "console/UpdateCheck.h"
#include "tools/ProgramFolderInit.h"

#include <gtest/gtest.h>

#include <map>

namespace veskar::test {

using Files = std::map<std::string, std::string>;

// Every file of a folder (not below it) with its bytes.
inline Files filesOf(const std::filesystem::path& folder) {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = readAll(entry);
    return files;
}

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using namespace veskar::console;

// The texts of the update list's rows.
inline Lines textsOf(const std::vector<UpdateRow>& rows) {
    Lines texts;
    for (const auto& row : rows)
        texts.push_back(row.text);
    return texts;
}

// A program folder, an update server on 127.0.0.1 with a signing key of its own, and the
// check's settings.
struct UpdateRig {
    test::TempDir dir;
    fs::path folder = dir / "program";
    test::HttpServer server;
    test::ScriptedDialogs dialogs;
    test::FixedClock clock{std::chrono::year{2026} / 12 / 13};
    UpdateLog log{clock};
    UpdateSettings settings;
    fs::path key = dir / "signing.pem";

    UpdateRig() {
        if (!tools::initProgramFolder(folder)) throw std::runtime_error("init");
        auto publicKey = generateSigningKey(key);
        if (!publicKey) throw std::runtime_error(publicKey.error().message);
        settings = UpdateSettings{};
        settings.programFolder = folder;
        settings.base = server.base();
        settings.publicKey = *publicKey;
        settings.sevenZipLibrary = "/usr/lib/p7zip/7z.so";
        settings.http = HttpSettings{5, 2};
        settings.quiet = false;
        settings.installSoftware = true;
        settings.maxAgeDays = 14;
        record({"2.0918", "1.2", "4.1", "1.0", "1.0"});
    }
    void record(const Lines& versions) {
        for (std::size_t k = 0; k < versions.size(); ++k)
            if (!writeProfileString(folder / "up.ini", "Ver", "up" + std::to_string(k + 1),
                                    versions[k]))
                throw std::runtime_error("up.ini");
    }
    std::string recorded(const char* key) {
        return readProfileString(folder / "up.ini", "Ver", key, "none");
    }
    // The manifest on the server, with its signature unless `sign` is false.
    void manifest(const std::string& text, bool sign = true) {
        test::TempDir::writeAt(server.root() / "ver/up.txt", text);
        std::error_code ec;
        fs::remove(server.root() / "ver/up.txt.sig", ec);
        if (sign && !signFile(key, server.root() / "ver/up.txt"))
            throw std::runtime_error("sign the manifest");
    }
    // The manifest line the server's manifest gives the release file `path` ("data/data.7z").
    std::string versionOf(const std::string& path) {
        auto lines = parseManifest(test::readAll(server.root() / "ver/up.txt")).lines;
        for (const auto& file : ReleaseFiles)
            if (path == file.serverName && file.line < lines.size()) return lines[file.line];
        return "1.0";
    }
    // Signs the release file `path` on the server as carrying `version` (by default its line
    // of the manifest), under `as` (by default its own name).
    void sign(const std::string& path, std::string version = {}, std::string as = {}) {
        if (version.empty()) version = versionOf(path);
        if (as.empty()) as = path;
        if (!signRelease(key, server.root() / path, as, version))
            throw std::runtime_error("sign " + path);
    }
    // A package on the server: a 7z archive of `files` (name, content) made by the 7z
    // program, with its signature.
    void publish(const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& files, bool sign = true) {
        test::TempDir staging;
        std::vector<std::string> argv{"7z", "a", "-bd", (server.root() / path).string()};
        for (const auto& [name, content] : files) {
            staging.write(name, content);
            argv.push_back(name);
        }
        fs::create_directories((server.root() / path).parent_path());
        fs::remove(server.root() / path); // a new archive, never one added to
        auto r = test::runProcess(argv, {}, staging.path());
        if (r.status != 0) throw std::runtime_error(r.out + r.err);
        if (sign) this->sign(path);
    }
    void publishRaw(const std::string& path, const std::string& bytes) {
        test::TempDir::writeAt(server.root() / path, bytes);
        sign(path);
    }
    UpdateOutcome check(bool quiet = false) {
        settings.quiet = quiet;
        JobControl job;
        UpdateOutcome outcome = RunUpdateCheck(settings, dialogs, clock, log, job);
        EXPECT_FALSE(fs::exists(folder / "Temp/up.txt")) << "gone after every check";
        return outcome;
    }
    Lines rows() const { return textsOf(log.rows()); }
};

// The console over the rig's program folder, its update server and key.
struct ConsoleUpdateRig : UpdateRig {
    test::RecordingLauncher launcher;
    std::unique_ptr<ConsoleModel> model;
    ConsoleUpdateRig() {
        for (auto [key, value] :
             {std::pair{"base", settings.base}, std::pair{"public_key", settings.publicKey}})
            if (!writeProfileString(folder / "product.ini", "update", key, value))
                throw std::runtime_error("product.ini");
        model =
            std::make_unique<ConsoleModel>(folder, ConsoleServices{dialogs,
                                                                   launcher,
                                                                   clock,
                                                                   true,
                                                                   folder / "Veskar ZazeDaduroz",
                                                                   {},
                                                                   "/proc",
                                                                   nullptr,
                                                                   HttpSettings{5, 2}});
        model->startUp({});
    }
    void finish() {
        model->update().waitForJob();
        EXPECT_TRUE(model->finishUpdate());
        EXPECT_TRUE(model->updateCheckEnabled());
    }
    Lines rows() const { return textsOf(model->update().rows().all()); }
};

} // namespace veskar::test
