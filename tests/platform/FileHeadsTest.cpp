#include "platform/FileHeads.h"
#include "Process.h"
#include "TempDir.h"
#include "common/Fingerprint.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

using namespace veskar;

namespace {

struct Kind {
    const char* name;
    std::string bytes; // what a regular file holds
};

std::string patterned(char first, char second, std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7919) >> 3);
    s[0] = first;
    if (size > 1) s[1] = second;
    return s;
}

// Regular files of every length the head and the digest treat apart, and the entries a
// listing may call a file by the time it is opened: a link, a FIFO, a folder, a vanished name.
const std::vector<Kind>& regularKinds() {
    static const std::vector<Kind> kinds = {
        {"empty", ""},
        {"one byte", "M"},
        {"MZ alone", "MZ"},
        {"tiny", patterned('P', 'K', 100)},
        {"MZ small", patterned('M', 'Z', 100)},
        {"one page", patterned('P', 'K', 4096)},
        {"MZ one page", patterned('M', 'Z', 4096)},
        {"MZ a page and a byte", patterned('M', 'Z', 4097)},
        {"MZ page and read buffer", patterned('M', 'Z', 4096 + 256 * 1024)},
        {"MZ large", patterned('M', 'Z', 3 * 1024 * 1024 + 17)},
        {"mz lower case", patterned('m', 'z', 100)},
    };
    return kinds;
}

constexpr const char* OtherNames[] = {"link", "fifo", "folder", "vanished", "locked"};

void makeTree(const test::TempDir& dir) {
    for (const auto& k : regularKinds())
        dir.write(k.name, k.bytes);
    std::filesystem::create_symlink(dir / "MZ small", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    auto locked = dir.write("locked", patterned('M', 'Z', 100));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
}

std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const auto& k : regularKinds())
        all.push_back(k.name);
    all.insert(all.end(), std::begin(OtherNames), std::end(OtherNames));
    return all;
}

// What the batch found of each name, the stamps left out (two reads of one file agree on them
// only while nothing writes it).
std::vector<std::pair<bool, std::string>> looksOfBatch(const test::TempDir& dir) {
    int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto all = names();
    std::vector<unsigned char> heads(all.size() * LookHeadSize);
    std::vector<platform::FileHead> files;
    for (std::size_t i = 0; i < all.size(); ++i)
        files.push_back({folder, all[i].c_str(), &heads[i * LookHeadSize]});
    platform::openAndReadHeads(files, LookHeadSize, LookOpenFlags);
    std::vector<std::pair<bool, std::string>> looks;
    for (const auto& f : files) {
        FileLook look = f.fd >= 0 ? lookAtHead(f.fd, f.bytes, f.length, UINT64_MAX) : FileLook{};
        looks.emplace_back(look.mz, look.digest.value_or("-"));
    }
    platform::closeHeads(files);
    for (const auto& f : files)
        EXPECT_EQ(f.fd, -1) << "closed";
    ::close(folder);
    return looks;
}

// What the one-file look finds of each name.
std::vector<std::pair<bool, std::string>> looksOneByOne(const test::TempDir& dir) {
    int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::pair<bool, std::string>> looks;
    for (const auto& name : names()) {
        FileLook look = lookAtFile(folder, name.c_str(), UINT64_MAX);
        looks.emplace_back(look.mz, look.digest.value_or("-"));
    }
    ::close(folder);
    return looks;
}

// What each name should give: MZ files with md5sum's digest, nothing else read.
std::vector<std::pair<bool, std::string>> expectedLooks(const test::TempDir& dir,
                                                        bool lockedReadable) {
    std::vector<std::pair<bool, std::string>> expected;
    for (const auto& k : regularKinds()) {
        bool mz = k.bytes.starts_with("MZ");
        std::string digest = "-";
        if (mz) {
            auto peer = test::runProcess({"md5sum", (dir / k.name).string()});
            digest = peer.out.substr(0, 32);
            for (char& c : digest)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        expected.emplace_back(mz, digest);
    }
    for (const char* other : OtherNames) {
        bool locked = std::string_view(other) == "locked" && lockedReadable;
        expected.emplace_back(locked, locked ? FileDigestText(dir / other, "") : "-");
    }
    return expected;
}

// Drops the tree's pages from the page cache, so that the batch finds no head there.
void evict(const test::TempDir& dir) {
    for (const auto& k : regularKinds()) {
        int fd = ::open((dir / k.name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << k.name;
        ::fdatasync(fd); // written pages are dropped once they are on the disk
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

} // namespace

// A batch finds what md5sum and the one-file look find, whether its heads come from the page
// cache or from the disk.
TEST(FileHeads, BatchFindsTheSameOverEveryKindOfFileCachedOrNot) {
    test::TempDir dir;
    makeTree(dir);
    const bool root = ::geteuid() == 0;
    const auto expected = expectedLooks(dir, root);
    EXPECT_EQ(looksOneByOne(dir), expected);
    EXPECT_EQ(looksOfBatch(dir), expected) << "cached";
    evict(dir);
    EXPECT_EQ(looksOfBatch(dir), expected) << "read from the disk";
    // A file its user may not read is not read.
    if (root) {
        EXPECT_TRUE(
            test::runUnprivileged([&] { return looksOfBatch(dir) == expectedLooks(dir, false); }));
    }
}
