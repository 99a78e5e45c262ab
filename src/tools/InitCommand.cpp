/*
 * Creates a fresh program folder and provides the shared driver for folder commands.
 * initProgramFolder makes the subfolders first, then writes product.ini and reads its ZIP password
 * back, so that every ZIP-form store list is created as an empty archive under that password while
 * the other lists get empty files. runFolderCommand checks the single folder operand, runs a
 * layout function and prints the folder's normalized absolute path.
 */
#include "common/HandOffFiles.h"
#include "common/KnownFileLayout.h"
#include "common/ProductSettings.h"
#include "common/ProfileFile.h"
#include "common/StoreLayout.h"
#include "common/TextFile.h"
#include "console/SettingsModel.h"
#include "platform/ProgramFolder.h"
#include "tools/ProgramFolderInit.h"
#include "tools/ToolCommand.h"
#include "tools/ZipListWriter.h"

#include <ostream>
#include <system_error>

namespace veskar::tools {

using platform::programFile;

Result<void> initProgramFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const char* sub : {"data", "deep", "lib", "Temp"}) {
        std::filesystem::create_directories(folder / sub, ec);
        if (ec) return Error{ec.value(), ec.message() + ": " + (folder / sub).string()};
    }
    // product.ini is written before it is loaded below, so the password used for the ZIP lists is
    // the one just written.
    if (auto r = writeAnsiLines(folder / ProductIniName, shippedProductIni()); !r) return r;
    std::string password = ProductSettings::load(folder).value(ProductKeys::ZipPassword);

    for (const auto& file : signatureStoreFiles()) {
        bool zip = file.form == StoredForm::Zip || file.form == StoredForm::ZipDecodedAtUse;
        auto path = programFile(folder, file.name);
        auto r = zip ? writeZipList(path, {}, password) : writeFileAtomic(path, "");
        if (!r) return r;
    }
    for (const auto& name : knownFileListNames())
        if (auto r = writeFileAtomic(programFile(folder, name), ""); !r) return r;
    if (auto r = writeFileAtomic(folder / "path1.ls", ""); !r) return r;
    // The reminder period of a fresh installation; a period set before stays.
    auto updateInfo = folder / HandOff::UpdateInfo;
    ProfileFile up = ProfileFile::load(updateInfo);
    if (up.read(UpIni::Section, UpIni::ReminderDays).empty())
        up.write(UpIni::Section, UpIni::ReminderDays, std::to_string(UpIni::DefaultReminderDays));
    // The file is saved even when the reminder period was already present and nothing changed.
    return up.save(updateInfo);
}

int runFolderCommand(const Args& args, ToolStreams& io,
                     Result<void> (*layOut)(const std::filesystem::path&)) {
    // Exactly one operand is accepted; an operand starting with "--" is taken as an option and
    // refused.
    if (args.size() != 1 || args[0].starts_with("--")) {
        printUsage(io.err);
        return ExitUsage;
    }
    if (auto r = layOut(args[0]); !r) {
        io.err << "veskar-data: " << r.error().message << "\n";
        return ExitFailed;
    }
    io.out << std::filesystem::absolute(args[0]).lexically_normal().string() << "\n";
    return ExitOk;
}

int runInit(const Args& args, ToolStreams& io) {
    return runFolderCommand(args, io, initProgramFolder);
}

} // namespace veskar::tools
