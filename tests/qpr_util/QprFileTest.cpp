/*
 * Runs the QPR file, directory and program-path calls against a real file system. The fixture
 * makes a new directory under /tmp for each of its tests, builds paths inside it and deletes the
 * whole tree afterwards, so its tests share nothing on disk. Its text helpers go through the same
 * QPR open, read, write and close calls that are being tested, so a fault in those also shows up
 * in tests about other calls. System calls such as stat, access, chmod, rename and symlink set up
 * states or supply values to compare with.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "QprUtil.h"

namespace {

// A fresh temporary directory per test, removed with its contents.
class QprFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be a writable array, not a pointer to a literal: mkdtemp replaces the six X
        // characters in place with the name it picked.
        char pattern[] = "/tmp/qpr_util_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_dir = pattern;
    }
    void TearDown() override {
        // The error_code form of remove_all reports a failure instead of throwing, so a leftover
        // directory becomes an ordinary test failure with its reason.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    std::string Path(const char *name) const { return m_dir + "/" + name; }

    // Replaces the whole content of a file, since flags 0x16 create it or empty an existing one.
    // The ASSERT macros leave only this helper: after a failure here the calling test runs on,
    // already marked as failed.
    void WriteText(const std::string &path, const std::string &text) {
        QPR_FILE_T f = QPR_OpenFile(path.c_str(), 0x16, 0x2000);
        ASSERT_NE(QPR_INVALID_FILE, f);
        uint32_t written = 0;
        ASSERT_EQ(0, QPR_WriteFile(f, text.data(), (uint32_t)text.size(), &written));
        // A short write would otherwise surface later as a puzzling content mismatch.
        ASSERT_EQ(text.size(), written);
        ASSERT_EQ(0, QPR_CloseFile(f));
    }
    // Reads to the end in pieces of up to 256 bytes, stopping at the first read that fails or
    // delivers nothing. A file that can't be opened gives "<missing>", which a comparison can tell
    // from an empty file.
    std::string ReadText(const std::string &path) {
        QPR_FILE_T f = QPR_OpenFile(path.c_str(), 0x21, 0x1000);
        if (f == QPR_INVALID_FILE) return "<missing>";
        std::string text;
        char buffer[256];
        uint32_t n = 0;
        while (QPR_ReadFile(f, buffer, sizeof(buffer), &n) == 0 && n > 0) text.append(buffer, n);
        QPR_CloseFile(f);
        return text;
    }
    // Asks the system directly, so the answer doesn't depend on the QPR calls under test.
    bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

    std::string m_dir;
};

// One row of the flag table. The size and position are compared only when the open is expected to
// succeed; in the other rows they are fillers.
struct OpenCase {
    uint32_t flags;
    bool existing;         // the file exists beforehand, holding "0123456789"
    bool opens;
    int64_t sizeAfterOpen;
    int64_t positionAfterOpen;
};

// Opens one file per row and checks either the state of the new handle or, where the open must
// fail, that the disk is unchanged.
TEST_F(QprFileTest, OpenFlags) {
    const OpenCase cases[] = {
        {0x40, false, false, 0, 0},   // exclusive alone
        {0x40, true, false, 0, 0},
        {0x44, true, false, 0, 0},    // create exclusive on an existing file
        {0x46, false, true, 0, 0},    // create exclusive on a new file
        {0x21, false, false, 0, 0},   // read: the file must exist
        {0x21, true, true, 10, 0},
        {0x26, true, true, 10, 0},    // create: opened without cutting
        {0x26, false, true, 0, 0},
        {0x16, true, true, 0, 0},     // create + truncate: emptied
        {0x12, true, true, 0, 0},     // truncate: emptied
        {0x12, false, false, 0, 0},   // truncate: the file must exist
        {0x0A, true, true, 10, 10},   // append: positioned at the end
        {0x802, true, true, 10, 0},   // no buffering
        {0x23, true, true, 10, 0},    // bit 0x20 has no effect
    };
    int i = 0;
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags << (c.existing ? " existing" : " new"));
        // The running number gives each row its own name (f0, f1 and so on), so no row finds a
        // file left by an earlier one.
        std::string path = Path(("f" + std::to_string(i++)).c_str());
        if (c.existing) WriteText(path, "0123456789");
        QPR_FILE_T f = QPR_OpenFile(path.c_str(), c.flags, 0x2000);
        if (!c.opens) {
            EXPECT_EQ(QPR_INVALID_FILE, f);
            // A refused open must have no side effect: old content stays whole, and no empty file
            // appears under a new name.
            if (c.existing) {
                EXPECT_EQ("0123456789", ReadText(path));
            } else {
                EXPECT_FALSE(Exists(path));
            }
            continue;
        }
        ASSERT_NE(QPR_INVALID_FILE, f);
        // Starts at a value no row expects, so a seek that leaves the output unset can't pass for
        // position 0.
        int64_t position = -1;
        // Moving by 0 from origin 1, the current position, reports where the handle stands without
        // moving it.
        ASSERT_EQ(0, QPR_SeekFile(f, 0, 0, 1, &position));
        EXPECT_EQ(c.positionAfterOpen, position);
        QPR_FILE_INFO_T info;
        ASSERT_EQ(0, QPR_GetFileInfo(f, &info));
        EXPECT_EQ((uint64_t)c.sizeAfterOpen, info.size);
        EXPECT_EQ(0, QPR_CloseFile(f));
    }
}

TEST_F(QprFileTest, WriteSeekReadRoundTrip) {
    std::string path = Path("data.bin");
    QPR_FILE_T f = QPR_OpenFile(path.c_str(), 0x17, 0x2000);  // read, write, create, truncate
    ASSERT_NE(QPR_INVALID_FILE, f);
    const char text[] = "abcdefghij";
    uint32_t n = 0;
    // The array holds 11 bytes with its terminator; writing 10 leaves that out, and the offsets
    // below count on a file of exactly 10 bytes.
    ASSERT_EQ(0, QPR_WriteFile(f, text, 10, &n));
    EXPECT_EQ(10u, n);

    int64_t pos = 0;
    // The write left the position at 10. Offset 3 from the start skips a, b and c, so the next
    // four bytes are "defg".
    ASSERT_EQ(0, QPR_SeekFile(f, 3, 0, 0, &pos));
    EXPECT_EQ(3, pos);
    char buffer[16] = {};
    ASSERT_EQ(0, QPR_ReadFile(f, buffer, 4, &n));
    EXPECT_EQ(4u, n);
    EXPECT_EQ(std::string("defg"), std::string(buffer, 4));
    // The offset travels as two 32-bit halves, low first. As a 64-bit number -2 has the low half
    // 0xFFFFFFFE and the high half -1, so from the end of 10 bytes it leads to 8.
    ASSERT_EQ(0, QPR_SeekFile(f, (uint32_t)-2, -1, 2, &pos));  // two bytes before the end
    EXPECT_EQ(8, pos);
    // Sixteen bytes are asked for and two remain: a partial read is a success with a smaller
    // count, and not yet the end of the file.
    int32_t r = QPR_ReadFile(f, buffer, sizeof(buffer), &n);
    EXPECT_EQ(0, r);
    EXPECT_EQ(2u, n);
    EXPECT_FALSE(QPR_FileIsEOF(r));
    // With nothing left the read still returns 0, only the count is 0. QPR_FileIsEOF gets the same
    // argument after both reads yet must answer differently, so it depends on what the latest read
    // left behind and has to be asked right after it.
    r = QPR_ReadFile(f, buffer, sizeof(buffer), &n);
    EXPECT_EQ(0, r);
    EXPECT_EQ(0u, n);
    EXPECT_TRUE(QPR_FileIsEOF(r));
    EXPECT_FALSE(QPR_FileIsEOF(-1));

    // The high word reaches past 4 GiB.
    ASSERT_EQ(0, QPR_SeekFile(f, 0, 1, 0, &pos));
    // A high word of 1 stands for 1 x 2^32 = 4294967296. The file has only 10 bytes, so seeking
    // beyond its end is allowed.
    EXPECT_EQ(4294967296LL, pos);
    // Origins 0, 1 and 2 are the start, the current position and the end; 3 is refused.
    EXPECT_EQ(-1, QPR_SeekFile(f, 0, 0, 3, &pos));
    EXPECT_EQ(0, QPR_FlushFile(f));
    EXPECT_EQ(0, QPR_CloseFile(f));
}

TEST_F(QprFileTest, InvalidArguments) {
    // A value other than 0 shows that a failing call clears the count rather than leaving it
    // alone. It is set again before the write because the read has just zeroed it.
    uint32_t n = 7;
    char buffer[4];
    EXPECT_EQ(-1, QPR_ReadFile(QPR_INVALID_FILE, buffer, 4, &n));
    EXPECT_EQ(0u, n);
    n = 7;
    EXPECT_EQ(-1, QPR_WriteFile(QPR_INVALID_FILE, buffer, 4, &n));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(-1, QPR_CloseFile(QPR_INVALID_FILE));
    EXPECT_EQ(-1, QPR_FlushFile(QPR_INVALID_FILE));
    QPR_FILE_INFO_T info;
    EXPECT_EQ(-1, QPR_GetFileInfo(QPR_INVALID_FILE, &info));
    // Failure has three forms here: calls that give a file handle return QPR_INVALID_FILE,
    // QPR_OpenDir returns null, and the rest return -1.
    EXPECT_EQ(QPR_INVALID_FILE, QPR_OpenFile(nullptr, 0x21, 0));
    EXPECT_EQ(-1, QPR_DeleteFile(nullptr));
    EXPECT_EQ(-1, QPR_MoveFile(nullptr, "x"));
    EXPECT_EQ(-1, QPR_MakeDir(nullptr));
    EXPECT_EQ(-1, QPR_RemoveDir(nullptr));
    EXPECT_EQ(nullptr, QPR_OpenDir(nullptr));
    EXPECT_EQ(-1, QPR_CloseDir(nullptr));
    EXPECT_EQ(-1, QPR_FindFileInDir(nullptr, nullptr));
}

TEST_F(QprFileTest, FileInfoAndAttributes) {
    std::string path = Path("info.txt");
    WriteText(path, "12345");
    QPR_FILE_T f = QPR_OpenFile(path.c_str(), 0x21, 0x1000);
    ASSERT_NE(QPR_INVALID_FILE, f);
    QPR_FILE_INFO_T info;
    // Fills the record with a pattern, so a field the call forgets to set can't pass for null or
    // for a right number.
    memset(&info, 0x55, sizeof(info));
    ASSERT_EQ(0, QPR_GetFileInfo(f, &info));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(2u, info.kind);
    EXPECT_EQ(nullptr, info.owner);
    EXPECT_EQ(nullptr, info.group);
    EXPECT_EQ(0x6000u, info.attributes);
    EXPECT_EQ(1u, info.linkCount);
    EXPECT_EQ((uint64_t)st.st_ino, info.fileIndex);
    EXPECT_EQ(5u, info.size);
    // Times are microseconds since 1970: seconds are scaled up and nanoseconds cut down, so 3 s
    // and 7999 ns give 3000007. The cast comes first so that the product is formed in QPR_TIME_T.
    EXPECT_EQ((QPR_TIME_T)st.st_mtim.tv_sec * 1000000 + st.st_mtim.tv_nsec / 1000, info.writeTime);
    // Allows 60e6 microseconds, one minute, between the creation of the file and this line.
    EXPECT_NEAR((double)info.creationTime, (double)QPR_TimeNow(), 60e6);
    QPR_CloseFile(f);

    // Created read-only; the new handle may still write.
    std::string ro = Path(".hidden_ro");
    f = QPR_OpenFile(ro.c_str(), 0x26, 0x1000);
    ASSERT_NE(QPR_INVALID_FILE, f);
    uint32_t n = 0;
    EXPECT_EQ(0, QPR_WriteFile(f, "x", 1, &n));
    ASSERT_EQ(0, QPR_GetFileInfo(f, &info));
    // The leading dot of the name brings 0x8000, as it does for ".dot" in the listing test; 0x1000
    // stands where the writable file above had 0x6000.
    EXPECT_EQ(0x1000u | 0x8000u, info.attributes);
    QPR_CloseFile(f);
    ASSERT_EQ(0, stat(ro.c_str(), &st));
    // 0222 covers the write bits of owner, group and others; none may be set on disk, although the
    // handle could write.
    EXPECT_EQ(0u, st.st_mode & 0222);
}

TEST_F(QprFileTest, DeleteOnClose) {
    std::string path = Path("temp.dat");
    // The 0x200 in the third argument makes the close delete the file; files opened with 0x2000,
    // as in WriteText, stay.
    QPR_FILE_T f = QPR_OpenFile(path.c_str(), 0x16, 0x200);
    ASSERT_NE(QPR_INVALID_FILE, f);
    EXPECT_TRUE(Exists(path));  // visible while open
    EXPECT_EQ(0, QPR_CloseFile(f));
    EXPECT_FALSE(Exists(path));

    // A file renamed while open is not deleted by its old name's new owner.
    f = QPR_OpenFile(path.c_str(), 0x16, 0x200);
    ASSERT_NE(QPR_INVALID_FILE, f);
    // Moves the open file away and frees its old name. WriteText then puts a second file there
    // while the first still exists, so the two are distinct files and the close has to tell them
    // apart by more than the path.
    ASSERT_EQ(0, rename(path.c_str(), Path("kept.dat").c_str()));
    WriteText(path, "other");
    EXPECT_EQ(0, QPR_CloseFile(f));
    EXPECT_EQ("other", ReadText(path));
}

TEST_F(QprFileTest, CopyMoveDeleteAccess) {
    std::string a = Path("a.txt"), b = Path("b.txt"), c = Path("c.txt");
    WriteText(a, "alpha");
    // A mode unlike the usual default for new files, so finding it on the copy shows that the
    // permission bits were carried over.
    ASSERT_EQ(0, chmod(a.c_str(), 0640));
    EXPECT_EQ(0, QPR_CopyFile(a.c_str(), b.c_str(), 1));
    EXPECT_EQ("alpha", ReadText(b));
    struct stat st;
    ASSERT_EQ(0, stat(b.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 0777);

    // The old target is longer than the source on purpose: overwriting without cutting would leave
    // "alpha-longer" instead of "alpha".
    WriteText(c, "gamma-longer");
    EXPECT_EQ(-1, QPR_CopyFile(a.c_str(), c.c_str(), 1));  // target exists
    EXPECT_EQ("gamma-longer", ReadText(c));
    EXPECT_EQ(0, QPR_CopyFile(a.c_str(), c.c_str(), 0));   // replaced
    EXPECT_EQ("alpha", ReadText(c));
    // Emptying the target before reading would destroy the source here, as both are one file.
    EXPECT_EQ(-1, QPR_CopyFile(a.c_str(), a.c_str(), 0));  // onto itself: kept intact
    EXPECT_EQ("alpha", ReadText(a));
    // The source has to be opened before the target is created, or a failed copy would leave an
    // empty "none2".
    EXPECT_EQ(-1, QPR_CopyFile(Path("none").c_str(), Path("none2").c_str(), 0));
    EXPECT_FALSE(Exists(Path("none2")));

    // Unlike the system's rename, which replaces a target file, the move refuses one. The target
    // is therefore deleted before the second attempt.
    EXPECT_EQ(-1, QPR_MoveFile(a.c_str(), c.c_str()));  // target exists
    EXPECT_EQ(0, QPR_DeleteFile(c.c_str()));
    EXPECT_EQ(-1, QPR_DeleteFile(c.c_str()));
    EXPECT_EQ(0, QPR_MoveFile(a.c_str(), c.c_str()));
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ("alpha", ReadText(c));

    // Modes combine as bits: 6 is 4 and 2 together and passes, while 5 is 4 and 1 and fails
    // through its 1. The last row relies on the move above having taken a.txt away.
    struct AccessCase {
        std::string path;
        int32_t mode;
        int32_t result;
    } cases[] = {
        {c, 0, 0}, {c, 2, 0}, {c, 4, 0}, {c, 6, 0},
        {c, 1, -1},   // execution is never granted
        {c, 5, -1},
        {a, 0, -1},   // missing
    };
    for (const AccessCase &ac : cases) {
        SCOPED_TRACE(ac.mode);
        EXPECT_EQ(ac.result, QPR_AccessFile(ac.path.c_str(), ac.mode));
    }
}

TEST_F(QprFileTest, DirectoryListing) {
    std::string sub = Path("sub");
    EXPECT_EQ(0, QPR_MakeDir(sub.c_str()));
    EXPECT_EQ(-1, QPR_MakeDir(sub.c_str()));
    WriteText(Path("one.txt"), "1");
    WriteText(Path(".dot"), "22");
    // The link's own text, "one.txt", has seven characters, which is the size expected below.
    // Following the link would report 1, the size of the file it names.
    ASSERT_EQ(0, symlink("one.txt", Path("link").c_str()));

    struct Expected {
        uint32_t kind;
        uint32_t attributes;
        uint64_t size;
    };
    // Attributes and sizes of the directory rows (kind 256) are not compared; the values there are
    // placeholders.
    const std::map<std::string, Expected> expected = {
        {".", {256, 0x6000, 0}},       {"..", {256, 0x6000, 0}},
        {"sub", {256, 0x6000, 0}},     {"one.txt", {512, 0x6000, 1}},
        {".dot", {512, 0xE000, 2}},    {"link", {64, 0x6000, 7}},
    };
    // A trailing slash on the directory path must make no difference to the listing.
    for (const std::string &path : {m_dir, m_dir + "/"}) {
        QPR_DIR_T dir = QPR_OpenDir(path.c_str());
        ASSERT_NE(nullptr, dir);
        // Keyed by name because a directory is read in no fixed order.
        std::map<std::string, QPR_DIR_ENTRY_T> seen;
        QPR_DIR_ENTRY_T entry;
        while (QPR_FindFileInDir(dir, &entry) == 0) seen[entry.name] = entry;
        // Once the listing has ended, asking again must keep failing rather than start over.
        EXPECT_EQ(-1, QPR_FindFileInDir(dir, &entry));
        EXPECT_EQ(0, QPR_CloseDir(dir));
        // Equal counts together with the lookup of each expected name rule out additional names.
        ASSERT_EQ(expected.size(), seen.size());
        for (const auto &[name, want] : expected) {
            SCOPED_TRACE(name);
            // Has to precede the indexing, which would quietly insert an empty entry for an absent
            // name.
            ASSERT_TRUE(seen.count(name));
            const QPR_DIR_ENTRY_T &e = seen[name];
            EXPECT_EQ(want.kind, e.kind);
            if (want.kind != 256) {
                EXPECT_EQ(want.attributes, e.attributes);
                EXPECT_EQ(want.size, e.size);
            }
            EXPECT_GT(e.writeTime, 0);
        }
    }
    EXPECT_EQ(nullptr, QPR_OpenDir(Path("missing").c_str()));
    // Removal isn't recursive: the test directory still has entries and is refused, while the
    // empty "sub" goes.
    EXPECT_EQ(-1, QPR_RemoveDir(m_dir.c_str()));  // not empty
    EXPECT_EQ(0, QPR_RemoveDir(sub.c_str()));
}

TEST(QprExePath, PathOfTheProgram) {
    char expected[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the zero added below.
    ssize_t n = readlink("/proc/self/exe", expected, sizeof(expected) - 1);
    ASSERT_GT(n, 0);
    expected[n] = '\0';
    char buffer[PATH_MAX];
    ASSERT_EQ(0, QPR_GetCurExePath(buffer, sizeof(buffer)));
    EXPECT_STREQ(expected, buffer);
    // A path of n characters needs n + 1 bytes; exactly that many must be enough.
    EXPECT_EQ(0, QPR_GetCurExePath(buffer, (uint32_t)n + 1));
    EXPECT_EQ(-1, QPR_GetCurExePath(buffer, (uint32_t)n));  // no room for the terminator
    EXPECT_EQ(-1, QPR_GetCurExePath(nullptr, 100));
}

}  // namespace
