/*
 * Runs the data tool as a separate process and checks its commands end to end. init's layout, and
 * zip lists, are tested against the system zip and unzip programs. Signature and known-file lists
 * are read back through the library's own readers. It also covers line encoding, usage errors and
 * keys, with signatures checked by verifyFileSignature and verifyRelease. Status 1 marks a failure
 * on some operand, 2 a usage error.
 */
#include "Process.h"
#include "TempDir.h"
#include "common/Fingerprint.h"
#include "common/KnownFileLayout.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/PackageSignature.h"
#include "common/ProductSettings.h"
#include "common/ProfileFile.h"
#include "common/StoreLayout.h"
#include "common/ZipList.h"
#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>

using namespace veskar;
using test::runProcess;
using Lines = std::vector<std::string>;

namespace {

const std::string kTool = VESKAR_DATA_TOOL;
// The shipped zip password, which applies wherever a test's program folder keeps the default
// settings.
const std::string kPassword = std::string(ProductKeys::ZipPassword.shippedValue);

// The tool's path is prepended, so args hold only the command and its operands; input is fed to
// standard input.
test::ProcessResult tool(const Lines& args, const std::string& input = {}) {
    Lines argv{kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, input);
}

} // namespace

TEST(DataTool, InitLaysOutEveryListValidAndEmpty) {
    test::TempDir dir;
    auto pf = dir / "pf";
    auto r = tool({"init", pf.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // init prints the absolute path of the folder it laid out, followed by a newline.
    EXPECT_EQ(r.out, std::filesystem::absolute(pf).string() + "\n");
    for (const char* sub : {"data", "deep", "lib", "Temp"})
        EXPECT_TRUE(std::filesystem::is_directory(pf / sub)) << sub;
    // The test pins the exact sample password that init writes into the settings.
    EXPECT_EQ(ProductSettings::load(pf).value(ProductKeys::SamplePassword), "Tz7vRb3LqX9e");
    EXPECT_EQ(std::filesystem::file_size(pf / "path1.ls"), 0u);

    for (const auto& file : signatureStoreFiles()) {
        auto path = platform::programFile(pf, file.name);
        // Both zip forms must be real password zips holding empty text; every other form must be
        // an empty plain file.
        bool zip = file.form == StoredForm::Zip || file.form == StoredForm::ZipDecodedAtUse;
        if (zip) {
            auto text = readZipListText(path, kPassword);
            ASSERT_TRUE(text) << file.name;
            EXPECT_EQ(*text, "") << file.name;
            // unzip -tqq tests the archive silently, so its status alone shows that the system
            // unzip accepts the password and the data.
            auto check = runProcess({"unzip", "-tqq", "-P", kPassword, path.string()});
            EXPECT_EQ(check.status, 0) << file.name << check.out << check.err;
        } else {
            ASSERT_TRUE(std::filesystem::is_regular_file(path)) << file.name;
            EXPECT_EQ(std::filesystem::file_size(path), 0u) << file.name;
        }
    }
    for (const auto& name : knownFileListNames())
        EXPECT_TRUE(std::filesystem::is_regular_file(platform::programFile(pf, name))) << name;
}

TEST(DataTool, ZipListIsReadByUnzipAndZipPIsReadByUnzipList) {
    test::TempDir dir;
    auto in = dir.write("keys.txt", "A1B2C3D4E5F6\nB1B2C3D4E5F6\n");
    auto out = dir / "lib71.dat";
    ASSERT_EQ(tool({"zip-list", "--password", "s3cret", in.string(), out.string()}).status, 0);
    auto peer = runProcess({"unzip", "-p", "-P", "s3cret", out.string()});
    ASSERT_EQ(peer.status, 0) << peer.err;
    // zip-list stores CRLF line endings inside the archive, as the unzip output shows.
    EXPECT_EQ(peer.out, "A1B2C3D4E5F6\r\nB1B2C3D4E5F6\r\n");
    EXPECT_NE(runProcess({"unzip", "-p", "-P", "wrong", out.string()}).status, 0);

    // A zip made by the system zip holds GB2312 text with CRLF endings; unzip-list is expected to
    // print it as UTF-8 with LF endings.
    auto plain = dir.write("made/list.txt", "0123456789AB\r\n\xD6\xD0\xCE\xC4\r\n"); // GB2312
    auto zipped = dir / "made.zip";
    auto made = runProcess({"zip", "-q", "-j", "-P", kPassword, zipped.string(), plain.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    // An empty product.ini leaves the zip password at its shipped value, so the zip made with
    // kPassword opens.
    dir.write("pf/product.ini", ""); // the shipped password applies
    auto back = tool({"unzip-list", "--program-folder", (dir / "pf").string(), zipped.string()});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, "0123456789AB\n中文\n");
    // A wrong password is a failure on input, status 1, not a usage error.
    EXPECT_EQ(tool({"unzip-list", "--password", "wrong", zipped.string()}).status, 1);
}

TEST(DataTool, AddSignaturesKeepsKeysAndNamesOnTheSameLine) {
    test::TempDir dir;
    auto pf = dir / "pf";
    ASSERT_EQ(tool({"init", pf.string()}).status, 0);
    auto a = dir.write("a.exe", "MZ first");
    auto b = dir.write("b.exe", "MZ second");
    auto r = tool({"add-signatures", pf.string(), "--name", "Trojan.Demo", a.string(),
                   (dir / "missing.exe").string(), b.string()});
    // A missing operand makes the call end with status 1 and name that file on stderr, while the
    // readable files around it are still added, as the lib71 check below shows.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.exe"), std::string::npos) << r.err;
    ASSERT_EQ(tool({"add-signatures", pf.string(), "--deep", "Worm.Deep", a.string()}).status, 0);
    ASSERT_EQ(tool({"add-signatures", pf.string(), "--clean", b.string()}).status, 0);

    auto keyOf = [](const std::filesystem::path& f) {
        return ReducedFingerprint(FileDigestText(f, ScannerDigestFallback));
    };
    auto list = [&](const char* name) {
        return ReadZipList(platform::programFile(pf, name), kPassword);
    };
    // lib71 holds the --name keys in the order given, and line i of lib72 holds the threat name
    // for key i, encoded with ThreatNameSeed.
    EXPECT_EQ(list("data\\lib71.dat"), (Lines{keyOf(a), keyOf(b)}));
    auto names = list("data\\lib72.dat");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(DecodeLine(names[1], ThreatNameSeed), "Trojan.Demo");
    // The scanner skips line 0 of the deep key list, so the first key goes to line 1.
    auto deep = list("deep\\DeepExt17.db");
    ASSERT_EQ(deep.size(), 2u);
    EXPECT_EQ(deep[1], keyOf(a));
    EXPECT_EQ(DecodeLine(list("deep\\DeepExt18.db").at(1), ThreatNameSeed), "Worm.Deep");
    // --clean takes no threat name and writes only b's key to lib73.
    EXPECT_EQ(list("data\\lib73.dat"), (Lines{keyOf(b)}));
}

TEST(DataTool, KeyAndDigestPrintPerFileAndReportUnreadableOnes) {
    test::TempDir dir;
    auto a = dir.write("a b.exe", "abc");
    auto r = tool({"digest", a.string(), (dir / "gone").string()});
    EXPECT_EQ(r.status, 1);
    // digest prints upper-case hex, two spaces and the path unquoted even with a space in it; the
    // missing file goes to stderr and sets status 1 while the readable one is still printed.
    EXPECT_EQ(r.out, "900150983CD24FB0D6963F7D28E17F72  " + a.string() + "\n");
    EXPECT_NE(r.err.find((dir / "gone").string()), std::string::npos);
    auto k = tool({"key", a.string()});
    EXPECT_EQ(k.status, 0);
    // key prints the reduced form of the same digest in the same layout.
    EXPECT_EQ(k.out,
              ReducedFingerprint("900150983CD24FB0D6963F7D28E17F72") + "  " + a.string() + "\n");
}

TEST(DataTool, EncodeAndDecodeFilterLines) {
    // Lines may end in CRLF or LF; each is encoded alone, empty lines stay empty, and output ends
    // lines with LF.
    auto enc = tool({"encode", "scanner-list"}, "S,drivers\\x.sys\r\n\nW,木马.exe\n");
    ASSERT_EQ(enc.status, 0);
    EXPECT_EQ(enc.out, EncodeLine("S,drivers\\x.sys", ScannerListFileSeed) + "\n\n" +
                           EncodeLine("W,木马.exe", ScannerListFileSeed) + "\n");
    auto dec = tool({"decode", "scanner-list"}, enc.out);
    // Decoding the encoder's output gives back the original lines, with LF endings.
    EXPECT_EQ(dec.out, "S,drivers\\x.sys\n\nW,木马.exe\n");
}

TEST(DataTool, BadCommandsOptionsAndSeedsAreUsageErrors) {
    // In turn: no command, an unknown command, an unknown seed name, an unknown option, a kind
    // missing its threat name, and an unknown signature kind.
    const Lines cases[] = {{},
                           {"frobnicate"},
                           {"encode", "nosuchseed"},
                           {"zip-list", "--bogus", "a", "b"},
                           {"add-signatures", "/tmp", "--name"},
                           {"add-signatures", "/tmp", "--wrong", "x"}};
    for (const auto& args : cases) {
        auto r = tool(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        // Every usage error also prints a usage text on stderr.
        EXPECT_NE(r.err.find("usage"), std::string::npos);
    }
}

TEST(DataTool, AddKnownByDigestAndByPath) {
    test::TempDir dir;
    auto pf = dir / "pf";
    ASSERT_EQ(tool({"init", pf.string()}).status, 0);
    auto drive = dir / "c";
    // Drive C: is mapped to dir/c so the tool can turn native paths into drive-relative entries.
    ASSERT_TRUE(writeProfileString(pf / "product.ini", "drives", "C", drive.string()));
    auto driver = dir.write("c/windows/system32/drivers/x.sys", "MZ driver");
    auto root = dir.write("c/top.exe", "MZ at the root");
    auto outside = dir.write("elsewhere.exe", "MZ on no drive");
    auto comma = dir.write("c/a,b.exe", "MZ");

    auto r = tool({"add-known", pf.string(), "--digest", driver.string(), root.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = [&](const std::string& name) {
        Lines out;
        EXPECT_TRUE(ReadListFile(platform::programFile(pf, name), ConsoleListFileSeed, out));
        return out;
    };
    for (const auto& file : {driver, root}) {
        std::string digest = *fileMd5Text(file);
        char first = digest[0];
        // Known digests are spread over LibExt0 to LibExt15 by their first hex digit: a digest
        // starting with 'A' goes to LibExt10, one starting with '7' to LibExt7.
        int bucket = first <= '9' ? first - '0' : 10 + first - 'A';
        Lines bucketLines = lines("lib\\LibExt" + std::to_string(bucket) + ".db");
        EXPECT_NE(std::find(bucketLines.begin(), bucketLines.end(), digest), bucketLines.end());
    }

    r = tool({"add-known", pf.string(), "--path", driver.string(), root.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Entries keep the order of the operands: the driver below windows\system32\drivers becomes
    // S,drivers\x.sys, and the file at the drive root becomes P,top.exe.
    EXPECT_EQ(lines("data\\lib67.dat"), (Lines{"S,drivers\\x.sys", "P,top.exe"}));
    // A file on no drive, or whose path holds a comma, can't be a path entry.
    r = tool({"add-known", pf.string(), "--path", outside.string(), comma.string()});
    // Status 1 names the rejected file on stderr, and lib67 keeps its two lines, so neither
    // rejected file is added.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("elsewhere.exe"), std::string::npos);
    EXPECT_EQ(lines("data\\lib67.dat").size(), 2u);
    // add-known takes no --name kind, so it is a usage error.
    EXPECT_EQ(tool({"add-known", pf.string(), "--name", root.string()}).status, 2);
}

TEST(DataTool, KeygenAndSignMakeSignaturesTheUpdaterAccepts) {
    test::TempDir dir;
    auto key = dir / "signing.pem";
    auto r = tool({"keygen", key.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // keygen prints the public key on its first output line; only its length, 44 characters, is
    // checked.
    std::string publicKey = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(publicKey.size(), 44u);
    // The private key file is readable and writable by its owner only.
    EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(tool({"keygen", key.string()}).status, 1) << "an existing key is never replaced";
    auto package = dir.write("data.7z", "package bytes");
    ASSERT_EQ(tool({"sign", key.string(), package.string()}).status, 0);
    // sign writes the signature beside the package with ".sig" appended; changing the package
    // afterwards makes verification fail.
    EXPECT_TRUE(verifyFileSignature(package, dir / "data.7z.sig", publicKey));
    dir.write("data.7z", "package bytes, changed");
    EXPECT_FALSE(verifyFileSignature(package, dir / "data.7z.sig", publicKey));
    // A missing package is a failure on input, status 1.
    EXPECT_EQ(tool({"sign", key.string(), (dir / "missing").string()}).status, 1);
}

TEST(DataTool, SignReleaseSignsEachPackageForItsLineThenTheManifest) {
    test::TempDir dir;
    auto key = dir / "signing.pem";
    auto r = tool({"keygen", key.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string publicKey = r.out.substr(0, r.out.find('\n'));
    auto release = dir / "server";
    test::TempDir::writeAt(release / "ver/up.txt",
                           "2.0920\r\n1.3\r\n4.2\r\n1.1\r\n1.0\r\nissued=2026-12-13\r\n");
    test::TempDir::writeAt(release / "data/data.7z", "data package");
    test::TempDir::writeAt(release / "data/lib.7z", "lib package");
    test::TempDir::writeAt(release / "upsoft/veskarsetup.exe", "installer");
    r = tool({"sign-release", key.string(), release.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "data/data.7z 2.0920\nupsoft/veskarsetup.exe 4.2\ndata/lib.7z 1.1\nver/up.txt\n");
    struct {
        const char* file;
        const char* version;
    } signedFiles[] = {
        {"data/data.7z", "2.0920"}, {"data/lib.7z", "1.1"}, {"upsoft/veskarsetup.exe", "4.2"}};
    for (const auto& f : signedFiles) {
        auto path = release / f.file;
        auto sig = path;
        sig += ".sig";
        EXPECT_EQ(verifyRelease(path, sig, publicKey, f.file, f.version), StatementCheck::Valid)
            << f.file;
        // The signature binds file name and version as well as bytes: another version gives
        // OtherVersion, another name OtherFile.
        EXPECT_EQ(verifyRelease(path, sig, publicKey, f.file, "9.9"), StatementCheck::OtherVersion);
        EXPECT_EQ(verifyRelease(path, sig, publicKey, "data/deep.7z", f.version),
                  StatementCheck::OtherFile);
    }
    // No signature is made for a package that is not in the release folder.
    EXPECT_FALSE(std::filesystem::exists(release / "data/deep.7z.sig"));
    // The manifest gets a plain file signature, not a statement bound to a name and version.
    EXPECT_TRUE(verifyFileSignature(release / "ver/up.txt", release / "ver/up.txt.sig", publicKey));

    test::TempDir::writeAt(release / "ver/up.txt", "2.0920\r\n1.3\r\n"); // too short to sign
    // The shortened manifest makes the whole command fail with status 1, as a missing release
    // folder does below, while a missing folder operand is a usage error.
    EXPECT_EQ(tool({"sign-release", key.string(), release.string()}).status, 1);
    EXPECT_EQ(tool({"sign-release", key.string(), (dir / "missing").string()}).status, 1);
    EXPECT_EQ(tool({"sign-release", key.string()}).status, 2);
}
