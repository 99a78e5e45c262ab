#include "console/SampleSubmission.h"

#include "common/ProductSettings.h"
#include "common/SampleArchive.h"
#include "common/SevenZipPack.h"

namespace veskar::console {

namespace fs = std::filesystem;

SampleServer sampleServerOf(const fs::path& programFolder) {
    ProductSettings settings = ProductSettings::load(programFolder);
    return SampleServer{sampleFtpSettings(settings), settings.value(ProductKeys::ArchivePassword),
                        settings.value(ProductKeys::SevenZipLibrary)};
}

fs::path samplePackPath(const fs::path& programFolder, std::chrono::system_clock::time_point utc,
                        const std::string& email) {
    std::string kind = email;
    for (char& c : kind)
        if (c == '/' || c == '\0') c = '_';
    return sampleArchivePath(programFolder, utc, kind, ".7z");
}

SendOutcome submitSamples(const fs::path& programFolder, const SampleServer& server,
                          const std::vector<fs::path>& files, const std::string& email,
                          JobControl& job) {
    fs::path archive = samplePackPath(programFolder, std::chrono::system_clock::now(), email);
    auto removeArchive = [&] {
        std::error_code ec;
        fs::remove(archive, ec);
    };
    std::shared_ptr<sevenzip::Library> library;
    try {
        library = sevenzip::Library::load(server.sevenZipLibrary);
    } catch (const sevenzip::LibraryUnavailable& e) {
        return SendOutcome{SendOutcome::Failed, e.what()};
    }
    auto packed =
        sevenzip::packArchive(*library, archive, files, server.archivePassword,
                              [&](std::uint64_t, std::uint64_t) { return !job.cancelled(); });
    if (!packed.unreadable.empty()) {
        // Nothing is sent without them: the user decides what to send instead.
        removeArchive();
        std::string names;
        for (const auto& f : packed.unreadable)
            names += (names.empty() ? "" : "\n") + f;
        return SendOutcome{SendOutcome::Unreadable, names};
    }
    if (!packed.written) return SendOutcome{SendOutcome::Failed, packed.error};
    UploadResult sent = UploadArchive(archive, server.ftp, std::string(ConsoleSampleFolder),
                                      [&](std::uint64_t done, std::uint64_t total) {
                                          job.report(static_cast<std::int64_t>(done),
                                                     static_cast<std::int64_t>(total));
                                          return !job.cancelled();
                                      });
    removeArchive();
    if (!sent.ok()) return SendOutcome{SendOutcome::Failed, sent.message};
    return SendOutcome{};
}

} // namespace veskar::console
