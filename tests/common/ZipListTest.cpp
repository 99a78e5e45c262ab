#include "common/ZipList.h"

#include "Process.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace veskar;

namespace {

// A list made by Info-ZIP's zip from members named m0, m1, ... with the given options.
std::filesystem::path zipWith(const test::TempDir& dir, const std::string& name,
                              const std::vector<std::string>& members,
                              const std::vector<std::string>& options) {
    std::vector<std::string> argv{"zip", "-q", "-X"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back((dir / (name + ".zip")).string());
    for (std::size_t i = 0; i < members.size(); ++i) {
        auto member = dir.write(name + ".m" + std::to_string(i), members[i]);
        argv.push_back(member.string());
    }
    auto made = test::runProcess(argv);
    EXPECT_EQ(made.status, 0) << made.err;
    return dir / (name + ".zip");
}

std::string lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i * 7919 % 100003) + "\r\n";
    return text;
}

} // namespace

// Lists are read straight from the archive when it can; the text must be what the
// archiver stored, however it was stored.
TEST(ZipList, ReadsListsAsZipStoredThem) {
    test::TempDir dir;
    const std::string big = lines(60000); // several pieces, deflated across them
    struct Case {
        const char* name;
        std::vector<std::string> members;
        std::vector<std::string> options;
    } cases[] = {
        {"deflated-encrypted", {big}, {"-P", "pw"}},
        {"stored-encrypted", {big}, {"-0", "-P", "pw"}},
        {"two-members", {"AAAAAAAAAAAA\r\nBBB", "BBBBBBBBB\r\n"}, {"-P", "pw"}},
        {"empty-member", {"", "x\n"}, {"-P", "pw"}},
        {"not-encrypted", {big, "tail"}, {}},
    };
    for (const auto& c : cases) {
        auto archive = zipWith(dir, c.name, c.members, c.options);
        std::string expected;
        for (const auto& m : c.members)
            expected += m;
        auto text = readZipListText(archive, "pw");
        ASSERT_TRUE(text) << c.name << ": " << text.error().message;
        EXPECT_EQ(*text, expected) << c.name;
    }
}

TEST(ZipList, WrongPasswordsAndDamagedDataAreErrors) {
    test::TempDir dir;
    auto archive = zipWith(dir, "list", {lines(20000)}, {"-P", "pw"});
    for (const char* wrong : {"", "PW", "pw ", "another password"}) {
        auto text = readZipListText(archive, wrong);
        ASSERT_FALSE(text) << wrong;
        EXPECT_NE(text.error().message.find("password does not open it"), std::string::npos)
            << text.error().message;
    }
    // One byte of the member's data changed, past the local header and the cipher header.
    std::string bytes = test::readAll(archive);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    auto damaged = dir.write("damaged.zip", bytes);
    EXPECT_FALSE(readZipListText(damaged, "pw"));
}
