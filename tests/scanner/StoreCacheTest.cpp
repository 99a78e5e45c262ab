/*
 * Checks that loading the signature store writes a cache file of its ZIP lists, that later loads
 * open that file, and that any change to the lists, the password or the file itself makes a load
 * rebuild it. In every case the test compares the result with a load made straight from the lists.
 * loadWith is the single way the tests load, and answers turns a load into text, so that a cached
 * load and an uncached load can be compared as strings. CachedFolder writes about six thousand
 * list lines, and its constructor performs the first load, the one that writes the cache.
 * CacheHome redirects XDG_CACHE_HOME for the tests that fall back to the user's cache folder.
 */
#include "scanner/StoreCache.h"
#include "ScanFixture.h"
#include "common/ListCipher.h"
#include "common/StoreLayout.h"
#include "scanner/SignatureStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

using namespace veskar;
namespace fs = std::filesystem;
using scanner::StoreCacheUse;

namespace {

constexpr const char* Password = "wprtgo574xbhu";
// Keys probed in every key table that answers prints: present keys, a case variant and absent
// keys, so both case handling and misses show in the text. In CachedFolder the expected text is
// "3002 3001 - - -". A00000000001 answers 3002, the index of the later a00000000001 line, and
// a00000000002 answers 3001, the index of A00000000002.
const char* const ProbeKeys[] = {"A00000000001", "a00000000002", "B00000000001", "C00000000001",
                                 "D00000000009"};

// Loads with or without the cache, the cache even for short lists.
scanner::StoreLoad loadWith(const test::ScanFixture& f, bool cache,
                            const std::string& password = Password) {
    // The password is given per load, so a test can load with another password and expect a
    // rebuild.
    scanner::StoreOptions options{password};
    options.useCache = cache;
    // A threshold of zero lets even ScanFixture's few lines be cached; ShortListsKeepNoCacheFile
    // uses the default threshold instead.
    options.minCachedLines = 0;
    return scanner::LoadSignatureStore(f.programFolder(), options, f.folders());
}

// What a load answers, as text: its error and warnings, and what each ZIP list answers.
std::string answers(const scanner::StoreLoad& load) {
    std::ostringstream out;
    out << load.error.value_or("no error") << "\n";
    for (const auto& warning : load.warnings)
        out << warning << "\n";
    // Only lists stored as ZIP are printed, since those are the lists the cache holds.
    for (const StoreFile& file : signatureStoreFiles()) {
        if (file.form != StoredForm::Zip) continue;
        out << file.name << ":";
        // A list without a key table is taken to be a name list, and nameListOf is dereferenced
        // unchecked. Each ZIP list in these fixtures must therefore be one or the other.
        if (const KeyTable* table = scanner::keyTableOf(load.store, file.list)) {
            out << table->size();
            for (const char* key : ProbeKeys)
                out << " " << (table->find(key) ? std::to_string(*table->find(key)) : "-");
        } else {
            // The count, a digest of every name and a few names by their lines.
            const HexLineList* names = scanner::nameListOf(load.store, file.list);
            std::string all;
            for (std::size_t i = 0; i < names->size(); ++i)
                all.append(names->bytes(i)).push_back('\n');
            // std::hash is only stable within one process, which suffices because both loads being
            // compared run in the same test.
            out << names->size() << " " << std::hash<std::string>{}(all);
            // The bound check skips index 1500 for short lists. For an empty list, size() - 1
            // wraps to the largest size_t, so the same check skips it too.
            for (std::size_t i : {std::size_t{0}, std::size_t{1500}, names->size() - 1})
                if (i < names->size()) out << " " << names->bytes(i);
        }
        out << "\n";
    }
    return out.str();
}

// A program folder with signature, name and clean lists, whose cache a first load wrote.
struct CachedFolder : test::ScanFixture {
    // Every test gets its own folder with a cache already written, so each case starts from a
    // known cache.
    CachedFolder() {
        std::vector<std::string> keys;
        // Each key is three equal bytes (i % 7), hex-encoded, then "A" and 10000 + i. For example,
        // i = 8 gives three bytes of value 1 followed by A10008, so all 3000 keys differ.
        for (int i = 0; i < 3000; ++i)
            keys.push_back(HexEncode(std::string(3, char(i % 7))) + "A" +
                           std::to_string(10000 + i));
        // These go to indexes 3000 to 3002. Two of them differ only in case, which shows which
        // index a case-blind lookup answers.
        keys.insert(keys.end(), {"A00000000001", "A00000000002", "a00000000001"});
        writeZipList("data\\lib71.dat", keys);
        std::vector<std::string> names;
        // One name per key, so lib72 has as many lines as lib71 (3003), and names like Trojan.1500
        // and Trojan.3002 exist for answers to print.
        for (std::size_t i = 0; i < keys.size(); ++i)
            names.push_back(HexEncode("Trojan." + std::to_string(i)));
        writeZipList("data\\lib72.dat", names);
        writeZipList("data\\lib73.dat", {"B00000000001"});
        // EXPECT rather than ASSERT, because googletest's fatal assertions cannot be used in a
        // constructor.
        auto first = loadWith(*this, true);
        EXPECT_EQ(first.cacheUse, StoreCacheUse::Written) << first.cacheProblem.value_or("");
    }
    // The Result is dereferenced without a check, so callers rely on a cache place being found for
    // the folder.
    fs::path cacheFile() const { return storeCachePlace()->path; }
    Result<scanner::StoreCachePlace> storeCachePlace() const {
        return scanner::storeCachePlace(programFolder());
    }
};

// XOR with 0x10 flips one bit, so the byte always changes. pread and pwrite read and write at the
// given offset without moving the file position.
void flipByteAt(const fs::path& file, off_t at) {
    int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    char byte = 0;
    ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
    byte ^= 0x10;
    ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
    ::close(fd);
}

// The cache file is this user's and nobody else may read it.
void expectPrivate(const fs::path& file) {
    // lstat rather than stat, so a symbolic link is seen as a link and fails the S_ISREG check.
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0) << file;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    // Masking with 07777 also catches setuid, setgid and sticky bits, so the mode must be exactly
    // 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Points XDG_CACHE_HOME at `folder` while it lives.
class CacheHome {
public:
    // The earlier value is kept, and the destructor restores it, or unsets the variable if there
    // was none, so later tests see the environment unchanged.
    explicit CacheHome(const fs::path& folder) {
        if (const char* old = std::getenv("XDG_CACHE_HOME")) m_saved = old;
        ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    }
    ~CacheHome() {
        if (m_saved)
            ::setenv("XDG_CACHE_HOME", m_saved->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }

private:
    std::optional<std::string> m_saved;
};

} // namespace

TEST(StoreCache, FirstLoadWritesItAndTheNextLoadsReadIt) {
    CachedFolder f;
    // With the fixture's private Temp folder, the cache lives inside the program folder.
    EXPECT_EQ(f.cacheFile(), f.programFolder() / "Temp" / "SignatureStore.cache");
    expectPrivate(f.cacheFile());
    // A load with the cache turned off reports Off and gives the reference answers.
    auto lists = loadWith(f, false);
    EXPECT_EQ(lists.cacheUse, StoreCacheUse::Off);
    auto cached = loadWith(f, true);
    EXPECT_EQ(cached.cacheUse, StoreCacheUse::Opened);
    EXPECT_EQ(answers(cached), answers(lists));
    // 3003 is lib71's line count, followed by the answers for the five ProbeKeys.
    EXPECT_NE(answers(cached).find(":3003 3002 3001 - - -\n"), std::string::npos)
        << answers(cached);
    EXPECT_NE(answers(cached).find("Trojan.3002"), std::string::npos);
    // The folder spelled otherwise is the same folder; but warnings name the lists by the
    // folder as given, so a cache with warnings is only for the same spelling.
    auto spelled = [&](const fs::path& folder) {
        scanner::StoreOptions options{Password};
        options.minCachedLines = 0;
        return scanner::LoadSignatureStore(folder, options, f.folders());
    };
    // Adding "." to the path still finds the same cache, because the cache is keyed by the folder
    // and not by its spelling.
    EXPECT_EQ(spelled(f.programFolder() / ".").cacheUse, StoreCacheUse::Opened);
    // Removing lib73 adds a warning and changes the lists, so the next load writes a new cache
    // that carries that warning.
    fs::remove(f.programFolder() / "data/lib73.dat");
    EXPECT_EQ(spelled(f.programFolder()).cacheUse, StoreCacheUse::Written);
    // The cache just written holds a warning naming the plain spelling, so the "." spelling cannot
    // reuse it and writes again.
    auto otherSpelling = spelled(f.programFolder() / ".");
    EXPECT_EQ(otherSpelling.cacheUse, StoreCacheUse::Written);
    ASSERT_EQ(otherSpelling.warnings.size(), 1u);
    EXPECT_NE(otherSpelling.warnings[0].find("program/./data/lib73.dat"), std::string::npos)
        << otherSpelling.warnings[0];

    // The store keeps the file mapped: it outlives the cache file and a rebuilt one.
    fs::remove(f.cacheFile());
    // The removed cache file and the rewritten lib71 force a fresh cache, yet the store loaded
    // earlier still answers from its own mapping: 3002 for a00000000001, as before.
    f.writeZipList("data\\lib71.dat", {"C00000000001"});
    EXPECT_EQ(loadWith(f, true).cacheUse, StoreCacheUse::Written);
    EXPECT_EQ(cached.store.signatureKeys.find("a00000000001"), 3002u);
}

TEST(StoreCache, AChangedDamagedOrForeignCacheIsRebuiltAndAnswersAsTheLists) {
    struct Case {
        const char* change;
        // make may change the password that the following loads use; asRoot marks a case that only
        // root can set up.
        std::function<void(CachedFolder&, std::string& password)> make;
        bool asRoot = false;
    } cases[] = {
        {"a list rewritten",
         [](auto& f, auto&) { f.writeZipList("data\\lib71.dat", {"D00000000009"}); }},
        {"a list removed",
         [](auto& f, auto&) { fs::remove(f.programFolder() / "data/lib73.dat"); }},
        {"another ZIP password", [](auto&, auto& password) { password = "other"; }},
        {"a flipped byte in a table",
         [](auto& f, auto&) { flipByteAt(f.cacheFile(), fs::file_size(f.cacheFile()) / 2); }},
        {"a flipped byte in a name",
         [](auto& f, auto&) {
             // The name's bytes are found in the raw cache file, and one byte of them is flipped.
             auto at = test::readAll(f.cacheFile()).find("Trojan.1500");
             ASSERT_NE(at, std::string::npos);
             flipByteAt(f.cacheFile(), static_cast<off_t>(at));
         }},
        {"a flipped byte in the record", [](auto& f, auto&) { flipByteAt(f.cacheFile(), 100); }},
        {"a flipped byte in the header", [](auto& f, auto&) { flipByteAt(f.cacheFile(), 20); }},
        {"another format version", [](auto& f, auto&) { flipByteAt(f.cacheFile(), 8); }},
        {"cut short",
         [](auto& f, auto&) { fs::resize_file(f.cacheFile(), fs::file_size(f.cacheFile()) - 64); }},
        {"cut to its header", [](auto& f, auto&) { fs::resize_file(f.cacheFile(), 64); }},
        {"empty", [](auto& f, auto&) { fs::resize_file(f.cacheFile(), 0); }},
        {"readable by others",
         [](auto& f, auto&) { fs::permissions(f.cacheFile(), fs::perms(0644)); }},
        {"writable by the group",
         [](auto& f, auto&) { fs::permissions(f.cacheFile(), fs::perms(0620)); }},
        {"a link to a good copy",
         [](auto& f, auto&) {
             fs::path copy = f.programFolder() / "copy.cache";
             fs::copy_file(f.cacheFile(), copy);
             fs::remove(f.cacheFile());
             fs::create_symlink(copy, f.cacheFile());
         }},
        {"another owner",
         [](auto& f, auto&) { ASSERT_EQ(::chown(f.cacheFile().c_str(), 65534, 65534), 0); }, true},
    };
    CachedFolder f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // chown to another user fails for anyone but root, so the case is skipped for other users.
        if (c.asRoot && ::geteuid() != 0) continue; // only root can give a file away
        // Each change starts from a sound cache of the lists as they are.
        ASSERT_NE(loadWith(f, true).cacheUse, StoreCacheUse::NotWritten);
        std::string password = Password;
        c.make(f, password);
        auto rebuilt = loadWith(f, true, password);
        // Each damaged, changed, foreign or linked cache must be replaced by a written one.
        // cacheProblem explains a failure.
        EXPECT_EQ(rebuilt.cacheUse, StoreCacheUse::Written) << rebuilt.cacheProblem.value_or("");
        // The rebuilt cache must answer exactly as the lists do when loaded with the same
        // password.
        EXPECT_EQ(answers(rebuilt), answers(loadWith(f, false, password)));
        // Even after the 0644 and 0620 cases, the rewritten file must be back to 0600 and be a
        // regular file, not the symlink.
        expectPrivate(f.cacheFile());
        // The rebuilt file must itself be accepted: a second load opens it and answers the same.
        auto again = loadWith(f, true, password);
        EXPECT_EQ(again.cacheUse, StoreCacheUse::Opened);
        EXPECT_EQ(answers(again), answers(rebuilt));
    }
}

TEST(StoreCache, ShortListsKeepNoCacheFile) {
    CachedFolder f; // 6,006 lines
    ASSERT_TRUE(fs::exists(f.cacheFile()));
    f.writeZipList("data\\lib73.dat", {"B00000000002"});
    auto load = scanner::LoadSignatureStore(f.programFolder(), scanner::StoreOptions{Password},
                                            f.folders());
    // Here the default minCachedLines applies, which the lists fall below after lib73 is
    // rewritten. The load reports TooShort, and the stale cache of the longer lists is deleted
    // rather than kept.
    EXPECT_EQ(load.cacheUse, StoreCacheUse::TooShort);
    EXPECT_FALSE(fs::exists(f.cacheFile())); // the one of the longer lists is gone
    EXPECT_EQ(answers(load), answers(loadWith(f, false)));
}

TEST(StoreCache, ALoadWithAnErrorIsNeverCached) {
    test::ScanFixture f;
    // Removing lib0 makes the load fail after the ZIP lists were read, so a cache could already
    // have been written at that point.
    fs::remove(f.programFolder() / "data/lib0.dat"); // read after the ZIP lists
    auto load = loadWith(f, true);
    ASSERT_TRUE(load.error);
    // Although the cache was asked for, a failed load reports Off and leaves no file in Temp.
    EXPECT_EQ(load.cacheUse, StoreCacheUse::Off);
    EXPECT_FALSE(fs::exists(f.programFolder() / "Temp" / "SignatureStore.cache"));
}

TEST(StoreCache, WithoutAPrivateTempFolderItGoesToTheUsersCacheFolder) {
    test::TempDir home;
    CacheHome cacheHome(home / "cache");
    {
        test::ScanFixture openTemp, other;
        // Temp folders that others can write to (0777) or that the group can write to (0775) are
        // not private enough, so both loads fall back to the user's cache folder.
        fs::permissions(openTemp.programFolder() / "Temp", fs::perms(0777));
        fs::permissions(other.programFolder() / "Temp", fs::perms(0775));
        std::vector<fs::path> files;
        for (const test::ScanFixture* f : {&openTemp, &other}) {
            EXPECT_EQ(loadWith(*f, true).cacheUse, StoreCacheUse::Written);
            EXPECT_EQ(loadWith(*f, true).cacheUse, StoreCacheUse::Opened);
            auto place = scanner::storeCachePlace(f->programFolder());
            ASSERT_TRUE(place);
            // The fallback is the "veskar" folder under XDG_CACHE_HOME, which CacheHome points
            // into the test's own folder.
            EXPECT_EQ(place->path.parent_path(), home / "cache" / "veskar");
            expectPrivate(place->path);
            files.push_back(place->path);
            EXPECT_FALSE(fs::exists(f->programFolder() / "Temp" / "SignatureStore.cache"));
        }
        // Two program folders sharing the user folder must get distinct file names.
        EXPECT_NE(files[0], files[1]); // one file per program folder
        // The shared folder is created with mode 0700.
        EXPECT_EQ(fs::status(home / "cache" / "veskar").permissions(), fs::perms(0700));

        // A folder without "Temp" (the layout of an update's test load) is not cached at all.
        test::ScanFixture noTemp;
        // Without a Temp folder, the load succeeds but writes no cache anywhere: the user folder
        // still holds only the two files written above.
        fs::remove_all(noTemp.programFolder() / "Temp");
        auto load = loadWith(noTemp, true);
        EXPECT_FALSE(load.error);
        EXPECT_EQ(load.cacheUse, StoreCacheUse::NotWritten);
        EXPECT_EQ(answers(load), answers(loadWith(noTemp, false)));
        EXPECT_EQ(std::distance(fs::directory_iterator(home / "cache" / "veskar"), {}), 2);
    }
}

// The user's cache folder serves every program folder of the user: a write there removes the
// files of program folders that are gone, and the unreadable ones nobody wrote for a month.
TEST(StoreCache, AWriteToTheUsersCacheFolderRemovesTheFilesOfFoldersThatAreGone) {
    test::TempDir home;
    CacheHome cacheHome(home / "cache");
    const fs::path folder = home / "cache" / "veskar";
    auto kept = std::make_unique<test::ScanFixture>();
    auto alive = std::make_unique<test::ScanFixture>();
    auto gone = std::make_unique<test::ScanFixture>();
    std::map<std::string, fs::path> files;
    for (auto& [name, f] : {std::pair{"kept", kept.get()}, std::pair{"alive", alive.get()},
                            std::pair{"gone", gone.get()}}) {
        // Opening up Temp sends every fixture's cache into the shared user folder, so that the
        // pruning below has something to act on.
        fs::permissions(f->programFolder() / "Temp", fs::perms(0777));
        ASSERT_EQ(loadWith(*f, true).cacheUse, StoreCacheUse::Written);
        files[name] = scanner::storeCachePlace(f->programFolder())->path;
    }
    // Files no program folder can read: a month old, a day old, and one of another name.
    auto writeJunk = [&](const std::string& name, std::chrono::hours age) {
        files[name] = folder / name;
        std::ofstream(files[name]) << "not a cache";
        fs::permissions(files[name], fs::perms(0600));
        // The modification time is set back to simulate age, because pruning goes by the last
        // write.
        fs::last_write_time(files[name], fs::file_time_type::clock::now() - age);
    };
    writeJunk("SignatureStore-0123456789abcdef.cache", std::chrono::hours(24 * 31));
    writeJunk("SignatureStore-fedcba9876543210.cache", std::chrono::hours(24));
    writeJunk("SignatureStore-notes.cache", std::chrono::hours(24 * 100));
    // From here on, gone's program folder no longer exists, so its cache file belongs to no
    // folder.
    gone.reset();

    ASSERT_EQ(loadWith(*alive, true).cacheUse, StoreCacheUse::Opened); // no write: no pruning
    EXPECT_TRUE(fs::exists(files["gone"]));
    // Removing kept's file forces its next load to write, and that write triggers pruning.
    fs::remove(files["kept"]);
    ASSERT_EQ(loadWith(*kept, true).cacheUse, StoreCacheUse::Written);

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.insert(entry.path().filename());
    // What remains is the two live folders' files, the one-day-old junk file and the oddly named
    // one, despite its 100 days. Gone's file and the month-old SignatureStore-hex file were
    // pruned.
    EXPECT_EQ(left, (std::set<std::string>{files["kept"].filename(), files["alive"].filename(),
                                           "SignatureStore-fedcba9876543210.cache",
                                           "SignatureStore-notes.cache"}));
    // Pruning must leave the other live folder's cache intact and openable.
    EXPECT_EQ(loadWith(*alive, true).cacheUse, StoreCacheUse::Opened);
}
