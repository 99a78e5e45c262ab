/*
 * Tests the file fingerprint helpers: FileDigestText against known MD5 digests and against the
 * md5sum tool, its fallback text for files it cannot read, ReducedFingerprint's twelve chosen
 * characters, and IsMZFile, which accepts only a regular file that starts with the bytes MZ. Each
 * test writes its files into a temporary directory it owns.
 */
#include "common/Fingerprint.h"
#include "Process.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace veskar;

TEST(FileDigestText, MatchesTheRfc1321Vectors) {
    struct Vector {
        const char* input;
        const char* digest;
    } vectors[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    test::TempDir dir;
    for (const auto& v : vectors)
        EXPECT_EQ(FileDigestText(dir.write("f", v.input), ScannerDigestFallback), v.digest);
}

TEST(FileDigestText, LargeFileAgreesWithMd5sum) {
    test::TempDir dir;
    // The length is not a whole number of megabytes, and the multiply-and-shift pattern keeps the
    // bytes from being uniform.
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 7919) >> 3);
    auto file = dir.write("big.bin", data);
    auto peer = test::runProcess({"md5sum", file.string()});
    ASSERT_EQ(peer.status, 0);
    // md5sum prints 32 lowercase hex digits first; they are uppercased to match FileDigestText.
    std::string expected = peer.out.substr(0, 32);
    for (char& c : expected)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(FileDigestText(file, ScannerDigestFallback), expected);
}

TEST(FileDigestText, UnreadableFileGivesTheProgramsFallback) {
    test::TempDir dir;
    // A missing file gives the scanner's fallback text, "123", and a directory gives the console's
    // fallback unchanged.
    EXPECT_EQ(FileDigestText(dir / "vanished.exe", ScannerDigestFallback), "123");
    EXPECT_EQ(FileDigestText(dir.path(), ConsoleDigestFallback), ConsoleDigestFallback);
}

TEST(ReducedFingerprint, TakesTwelveFixedPositions) {
    const std::string digest = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    std::string key = ReducedFingerprint(digest);
    ASSERT_EQ(key.size(), 12u);
    // Each key character is the digest character at the position the table names; with all 32
    // digest characters distinct, a wrong position shows at once.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(key[i], digest[ReducedFingerprintPositions[i]]);
    EXPECT_EQ(ReducedFingerprint(ScannerDigestFallback), "") << "the fallback matches no key";
}

TEST(IsMZFile, OnlyRegularFilesStartingWithMZ) {
    test::TempDir dir;
    EXPECT_TRUE(IsMZFile(dir.write("a.exe", "MZ\x90\x00")));
    EXPECT_TRUE(IsMZFile(dir.write("exact", "MZ")));
    EXPECT_FALSE(IsMZFile(dir.write("one", "M")));
    EXPECT_FALSE(IsMZFile(dir.write("empty", "")));
    EXPECT_FALSE(IsMZFile(dir.write("fake.exe", "ZM plain text")));
    EXPECT_FALSE(IsMZFile(dir.write("lower", "mz")));
    EXPECT_FALSE(IsMZFile(dir / "missing"));
    EXPECT_FALSE(IsMZFile(dir.path()));
    // A named pipe is not a regular file, so it must be refused without being opened for a read.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(IsMZFile(dir / "fifo")); // returns at once instead of waiting for a writer
}

TEST(IsMZFile, UnreadableFileIsNotAnImage) {
    test::TempDir dir;
    // The directory is opened up so that an unprivileged process can reach the files; only the
    // locked file has no permissions.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    auto file = dir.write("locked.exe", "MZ locked");
    std::filesystem::permissions(file, std::filesystem::perms::none);
    auto open = dir.write("open.exe", "MZ open");
    std::filesystem::permissions(open, std::filesystem::perms::all);
    // The checks run without privileges, because a privileged user could read the locked file
    // anyway.
    EXPECT_TRUE(test::runUnprivileged([&] { return IsMZFile(open); }));
    EXPECT_TRUE(test::runUnprivileged(
        [&] { return !IsMZFile(file) && FileDigestText(file, ScannerDigestFallback) == "123"; }));
}
