// The shared writer: where the bytes go, what a failure leaves, modes, links and special files.
#include "common/file_writer.h"
#include "process.h"
#include "injected_faults.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using common::FileReplacement;
using common::FileWrite;
using common::WriteFailure;
using common::WriteWholeFile;

// The names in `dir`, sorted, with the random part of a new file's name as XXXXXX.
std::vector<std::string> Entries(const fs::path& dir) {
  // Each name has a trailing dot plus six letters or digits masked, so a named temporary such as
  // ".f.a1B2c3" reads ".f.XXXXXX" and can be compared with a fixed list. Any other name ending
  // that way would be masked too.
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(
        std::regex_replace(entry.path().filename().string(), std::regex("\\.[A-Za-z0-9]{6}$"),
                           ".XXXXXX"));
  }
  // The order of directory_iterator is unspecified, so the names are sorted before being compared
  // with the sorted literals in the tests.
  std::sort(names.begin(), names.end());
  return names;
}

// lstat does not follow a final link, so the mode, inode or type checked is that of the name
// itself. On failure the test is marked failed and a zeroed struct comes back, so the caller's
// comparison fails rather than reading garbage.
struct stat Lstat(const fs::path& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) ADD_FAILURE() << "lstat " << path << ": " << errno;
  return status;
}

mode_t Umask() {
  // umask can only be read by setting it, so it is set to 0 and the old mask is written back at
  // once.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Gives the stored text of the link, not the resolved path. The link rows use it to show that
// relative targets are kept as written.
std::string LinkText(const fs::path& path) { return fs::read_symlink(path).string(); }

FileWrite WriteText(const std::string& path, const std::string& text) {
  return WriteWholeFile(path, text.data(), text.size());
}

// With O_TMPFILE, or as on a file system without it.
enum class NewFile { kUnnamed, kNamed };

class TmpfileMode {
 public:
  // kNamed makes the writer refuse O_TMPFILE, so it must go through a named temporary in the
  // target folder. The destructor always turns the refusal off again, so a later test starts with
  // O_TMPFILE allowed. Copying is deleted so that exactly one object restores the setting.
  explicit TmpfileMode(NewFile mode) { filewritertest::RefuseTmpfile(mode == NewFile::kNamed); }
  ~TmpfileMode() { filewritertest::RefuseTmpfile(false); }
  TmpfileMode(const TmpfileMode&) = delete;
  TmpfileMode& operator=(const TmpfileMode&) = delete;
};

// A path to write "new" to, made in a fresh folder; `held` may keep a file open.
struct Place {
  const char* name;
  std::function<std::string(const fs::path& dir, common::UniqueFd& held)> make;
  // The failure kind WriteText must report for this row; kNone means the write succeeds.
  WriteFailure failure;
  // The errno expected with `failure`, or 0 when the write succeeds.
  int error;
  // What the folder holds afterwards.
  std::function<void(const fs::path& dir, const common::UniqueFd& held)> check;
};

// Makes "old" at `path` with `mode`, whatever the umask.
void MakeOld(const fs::path& path, mode_t mode = 0644) {
  // The file is created under the umask, so chmod afterwards sets the exact bits, setuid included,
  // for example 04751. ASSERT_EQ only returns from this helper, so the calling test goes on.
  testsupport::WriteFile(path, "old");
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void ExpectNew(const fs::path& path) { EXPECT_EQ(testsupport::ReadFile(path), "new") << path; }

// `path` opened for reading, to show later that it was replaced, not written to.
common::UniqueFd Hold(const fs::path& path) {
  // The descriptor keeps the original inode alive. If the writer replaces the name with a new
  // file, reads through it still see "old".
  return common::UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// The held file still reads "old": the new bytes went to a new file.
void ExpectOldFileUntouched(const common::UniqueFd& held) {
  char old[8] = {};
  // Up to 8 bytes are read from offset 0, and exactly 3 are expected. The zeroed buffer ends the
  // string for EXPECT_STREQ. A file written in place would read "new" here instead.
  EXPECT_EQ(pread(held.get(), old, sizeof old, 0), 3);
  EXPECT_STREQ(old, "old");
}

// Each row is run twice by WhereTheBytesGo, with and without O_TMPFILE, so every check must hold
// in both modes.
const Place kPlaces[] = {
    {"new_file",
     [](const fs::path& dir, common::UniqueFd&) { return (dir / "f").string(); },
     WriteFailure::kNone, 0,
     [](const fs::path& dir, const common::UniqueFd&) {
       ExpectNew(dir / "f");
       // With no explicit mode, a new file gets 0666 less the umask. For example, umask 022 gives
       // 0644.
       EXPECT_EQ(Lstat(dir / "f").st_mode & 07777, 0666 & ~Umask());
       EXPECT_EQ(Entries(dir), std::vector<std::string>{"f"});
     }},
    {"existing_file_replaced_with_its_mode",
     [](const fs::path& dir, common::UniqueFd& held) {
       // Mode 04751 carries the setuid bit, so the check shows the replacement takes over the
       // special bits as well as the permission bits.
       MakeOld(dir / "f", 04751);
       held = Hold(dir / "f");
       return (dir / "f").string();
     },
     WriteFailure::kNone, 0,
     [](const fs::path& dir, const common::UniqueFd& held) {
       ExpectNew(dir / "f");
       EXPECT_EQ(Lstat(dir / "f").st_mode & 07777, 04751u);
       ExpectOldFileUntouched(held);
       EXPECT_EQ(Entries(dir), std::vector<std::string>{"f"});
     }},
    {"link_stays_a_link",
     [](const fs::path& dir, common::UniqueFd& held) {
       MakeOld(dir / "target", 0600);
       held = Hold(dir / "target");
       // "f" is a relative link. The writer must resolve it and replace "target", leaving the link
       // itself in place.
       fs::create_symlink("target", dir / "f");
       return (dir / "f").string();
     },
     WriteFailure::kNone, 0,
     [](const fs::path& dir, const common::UniqueFd& held) {
       ExpectOldFileUntouched(held);
       EXPECT_EQ(LinkText(dir / "f"), "target");
       ExpectNew(dir / "target");
       EXPECT_EQ(Lstat(dir / "target").st_mode & 07777, 0600u);
       EXPECT_EQ(Entries(dir), (std::vector<std::string>{"f", "target"}));
     }},
    {"relative_link_chain_across_folders",
     [](const fs::path& dir, common::UniqueFd& held) {
       // link1 points to a/b/link2, which points to ../../c. That second target is resolved from
       // a/b, so the chain ends at dir/c. Each hop must therefore be taken relative to the folder
       // of its own link.
       fs::create_directories(dir / "a" / "b");
       MakeOld(dir / "c");
       held = Hold(dir / "c");
       fs::create_symlink("a/b/link2", dir / "link1");
       fs::create_symlink("../../c", dir / "a" / "b" / "link2");
       return (dir / "link1").string();
     },
     WriteFailure::kNone, 0,
     [](const fs::path& dir, const common::UniqueFd& held) {
       ExpectOldFileUntouched(held);
       EXPECT_EQ(LinkText(dir / "link1"), "a/b/link2");
       EXPECT_EQ(LinkText(dir / "a" / "b" / "link2"), "../../c");
       ExpectNew(dir / "c");
       // Only "a", "c" and "link1" are listed, so no temporary is left in dir. The second check
       // shows none was left beside link2 either.
       EXPECT_EQ(Entries(dir), (std::vector<std::string>{"a", "c", "link1"}));
       EXPECT_EQ(Entries(dir / "a" / "b"), std::vector<std::string>{"link2"});
     }},
    {"absolute_link_through_a_linked_folder",
     [](const fs::path& dir, common::UniqueFd& held) {
       fs::create_directory(dir / "real");
       MakeOld(dir / "real" / "t");
       held = Hold(dir / "real" / "t");
       fs::create_directory_symlink("real", dir / "alias");
       // An absolute link whose path runs through the folder link "alias". The new file must land
       // in "real", beside the file it replaces.
       fs::create_symlink(dir / "alias" / "t", dir / "f");
       return (dir / "f").string();
     },
     WriteFailure::kNone, 0,
     [](const fs::path& dir, const common::UniqueFd& held) {
       ExpectOldFileUntouched(held);
       EXPECT_EQ(LinkText(dir / "alias"), "real");
       EXPECT_EQ(fs::read_symlink(dir / "f"), dir / "alias" / "t");
       ExpectNew(dir / "real" / "t");
       EXPECT_EQ(Entries(dir / "real"), std::vector<std::string>{"t"});
     }},
    {"dangling_link_gets_its_target",
     [](const fs::path& dir, common::UniqueFd&) {
       // The link names a file that does not exist. The writer creates "made" through it rather
       // than replacing the link.
       fs::create_symlink("made", dir / "f");
       return (dir / "f").string();
     },
     WriteFailure::kNone, 0,
     [](const fs::path& dir, const common::UniqueFd&) {
       EXPECT_EQ(LinkText(dir / "f"), "made");
       ExpectNew(dir / "made");
       EXPECT_EQ(Entries(dir), (std::vector<std::string>{"f", "made"}));
     }},
    {"long_name",
     [](const fs::path& dir, common::UniqueFd&) {
       // 255 bytes is the usual longest name on Linux file systems. A temporary named by adding a
       // dot and a six-character suffix could not be this long, yet the row expects success in
       // both modes.
       MakeOld(dir / std::string(255, 'l'));
       return (dir / std::string(255, 'l')).string();
     },
     WriteFailure::kNone, 0,
     [](const fs::path& dir, const common::UniqueFd&) {
       ExpectNew(dir / std::string(255, 'l'));
       EXPECT_EQ(Entries(dir), std::vector<std::string>{std::string(255, 'l')});
     }},
    {"character_device_written_in_place",
     [](const fs::path& dir, common::UniqueFd&) {
       // makedev(1, 3) is the Linux null device. mknod needs privilege, and the runtime_error
       // thrown here is reported by gtest as a failure of the row.
       if (mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
         throw std::runtime_error("mknod");
       }
       return (dir / "null").string();
     },
     WriteFailure::kNone, 0,
     [](const fs::path& dir, const common::UniqueFd&) {
       EXPECT_TRUE(S_ISCHR(Lstat(dir / "null").st_mode));
       EXPECT_EQ(Entries(dir), std::vector<std::string>{"null"});
     }},
    {"full_device_fails_the_write",
     [](const fs::path& dir, common::UniqueFd&) {
       testsupport::MakeFullDevice(dir / "full");
       // The write goes through a link to the device and must fail with ENOSPC. The device, the
       // link and nothing else remain.
       fs::create_symlink("full", dir / "link");
       return (dir / "link").string();
     },
     WriteFailure::kWrite, ENOSPC,
     [](const fs::path& dir, const common::UniqueFd&) {
       EXPECT_TRUE(S_ISCHR(Lstat(dir / "full").st_mode));
       EXPECT_EQ(Entries(dir), (std::vector<std::string>{"full", "link"}));
     }},
    {"open_file_through_proc_written_in_place",
     [](const fs::path& dir, common::UniqueFd& held) {
       MakeOld(dir / "held");
       // The outer link points at the /proc/self/fd entry of this open descriptor. The writer must
       // follow both links and write into the open file itself.
       held.reset(open((dir / "held").c_str(), O_RDONLY | O_CLOEXEC));
       // A link of ours in front of the system's own.
       fs::create_symlink("/proc/self/fd/" + std::to_string(held.get()), dir / "out");
       return (dir / "out").string();
     },
     WriteFailure::kNone, 0,
     [](const fs::path& dir, const common::UniqueFd& held) {
       struct stat open_file {};
       ASSERT_EQ(fstat(held.get(), &open_file), 0);
       // The name still refers to the inode the descriptor holds, so the file was written in
       // place, not replaced by a new one.
       EXPECT_EQ(open_file.st_ino, Lstat(dir / "held").st_ino);
       ExpectNew(dir / "held");
       EXPECT_EQ(Entries(dir), (std::vector<std::string>{"held", "out"}));
     }},
    // No new file beside one of procfs: the open's own answer.
    {"missing_name_on_procfs",
     [](const fs::path&, common::UniqueFd&) { return std::string("/proc/self/no-such-entry"); },
     WriteFailure::kOpen, ENOENT, [](const fs::path&, const common::UniqueFd&) {}},
    {"directory",
     [](const fs::path& dir, common::UniqueFd&) {
       fs::create_directory(dir / "sub");
       return (dir / "sub").string();
     },
     WriteFailure::kDirectory, EISDIR,
     [](const fs::path& dir, const common::UniqueFd&) {
       EXPECT_TRUE(fs::is_empty(dir / "sub"));
     }},
    {"link_to_a_directory",
     [](const fs::path& dir, common::UniqueFd&) {
       fs::create_directory(dir / "sub");
       fs::create_directory_symlink("sub", dir / "f");
       return (dir / "f").string();
     },
     WriteFailure::kDirectory, EISDIR,
     [](const fs::path& dir, const common::UniqueFd&) {
       EXPECT_TRUE(fs::is_empty(dir / "sub"));
     }},
    {"folder_with_a_slash",
     [](const fs::path& dir, common::UniqueFd&) {
       fs::create_directory(dir / "sub");
       // The trailing slash makes the path name a directory, so it is refused as kDirectory with
       // EISDIR, like the plain folder row.
       return (dir / "sub").string() + "/";
     },
     WriteFailure::kDirectory, EISDIR,
     [](const fs::path& dir, const common::UniqueFd&) {
       EXPECT_TRUE(fs::is_empty(dir / "sub"));
     }},
    {"parent_is_a_file",
     [](const fs::path& dir, common::UniqueFd&) {
       MakeOld(dir / "f");
       // A component before the last one is a regular file, so the open fails with ENOTDIR and "f"
       // keeps "old".
       return (dir / "f" / "x").string();
     },
     WriteFailure::kOpen, ENOTDIR,
     [](const fs::path& dir, const common::UniqueFd&) {
       EXPECT_EQ(testsupport::ReadFile(dir / "f"), "old");
       EXPECT_EQ(Entries(dir), std::vector<std::string>{"f"});
     }},
    {"missing_folder",
     [](const fs::path& dir, common::UniqueFd&) { return (dir / "no" / "f").string(); },
     WriteFailure::kOpen, ENOENT,
     [](const fs::path& dir, const common::UniqueFd&) { EXPECT_TRUE(fs::is_empty(dir)); }},
    {"dangling_link_into_a_missing_folder",
     [](const fs::path& dir, common::UniqueFd&) {
       // The link target's folder does not exist, so the open fails with ENOENT and only the link
       // remains.
       fs::create_symlink("no/f", dir / "f");
       return (dir / "f").string();
     },
     WriteFailure::kOpen, ENOENT,
     [](const fs::path& dir, const common::UniqueFd&) {
       EXPECT_EQ(Entries(dir), std::vector<std::string>{"f"});
     }},
    {"link_loop",
     [](const fs::path& dir, common::UniqueFd&) {
       // The links a and b point at each other, so resolving either one exceeds the kernel's limit
       // and fails with ELOOP.
       fs::create_symlink("b", dir / "a");
       fs::create_symlink("a", dir / "b");
       return (dir / "a").string();
     },
     WriteFailure::kOpen, ELOOP,
     [](const fs::path& dir, const common::UniqueFd&) {
       EXPECT_EQ(Entries(dir), (std::vector<std::string>{"a", "b"}));
     }},
    {"chain_of_40_links_followed_and_41_refused",
     [](const fs::path& dir, common::UniqueFd& held) {
       MakeOld(dir / "l40");
       held = Hold(dir / "l40");
       // Makes the links l0 to l39, each pointing to the next, so l0 reaches the file l40 after 40
       // links. That is the most Linux follows.
       for (int i = 0; i < 40; ++i) {
         fs::create_symlink("l" + std::to_string(i + 1), dir / ("l" + std::to_string(i)));
       }
       // 40 links from l0 to the file: the new text lands; 41 from "m" fails first.
       fs::create_symlink("l0", dir / "m");
       // "m" adds one more link, 41 in all, so this write must fail with ELOOP and leave l40 as
       // "old" for the checked write that follows.
       const FileWrite longer = WriteText((dir / "m").string(), "x");
       EXPECT_EQ(longer.failure, WriteFailure::kOpen);
       EXPECT_EQ(longer.error, ELOOP);
       return (dir / "l0").string();
     },
     WriteFailure::kNone, 0,
     [](const fs::path& dir, const common::UniqueFd& held) {
       ExpectOldFileUntouched(held);
       ExpectNew(dir / "l40");
       EXPECT_EQ(LinkText(dir / "l0"), "l1");
       // 42 names: 40 links l0 to l39, the file l40 and the extra link m. No temporary is left
       // over.
       EXPECT_EQ(Entries(dir).size(), 42u);
     }},
};

// Lets gtest print a row by its name rather than dumping the struct's bytes.
void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

class WhereTheBytesGo : public ::testing::TestWithParam<std::tuple<Place, NewFile>> {};

TEST_P(WhereTheBytesGo, AsThePathSays) {
  const Place& place = std::get<0>(GetParam());
  const TmpfileMode mode(std::get<1>(GetParam()));
  testsupport::TempDir dir;
  common::UniqueFd held;
  // The row prepares the folder and may fill `held`. The same `held` is handed to the row's check
  // after the write.
  const std::string path = place.make(dir.path(), held);
  const FileWrite write = WriteText(path, "new");
  EXPECT_EQ(write.failure, place.failure);
  EXPECT_EQ(write.error, place.error) << common::WriteFailureReason(write);
  // The reason string is compared with strerror only for failing rows. A successful write has
  // error 0.
  if (place.failure != WriteFailure::kNone) {
    EXPECT_EQ(common::WriteFailureReason(write), std::strerror(place.error));
  }
  place.check(dir.path(), held);
}

INSTANTIATE_TEST_SUITE_P(
    Places, WhereTheBytesGo,
    ::testing::Combine(::testing::ValuesIn(kPlaces),
                       ::testing::Values(NewFile::kUnnamed, NewFile::kNamed)),
    [](const auto& info) {
      // Names each instance after its row and mode, for example "new_file_unnamed".
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == NewFile::kNamed ? "_named" : "_unnamed");
    });

TEST(FileWriterTest, EmptyPathIsNoFile) {
  // An empty path names no file and fails at the open with ENOENT.
  const FileWrite write = WriteText("", "new");
  EXPECT_EQ(write.failure, WriteFailure::kOpen);
  EXPECT_EQ(write.error, ENOENT);
}

class EitherNewFile : public ::testing::TestWithParam<NewFile> {};

TEST_P(EitherNewFile, AnUncommittedWriteChangesNothing) {
  const TmpfileMode mode(GetParam());
  testsupport::TempDir dir;
  MakeOld(dir / "f", 0640);
  // The inode is noted so the test can show that "f" is still the same file after the replacements
  // are dropped.
  const ino_t before = Lstat(dir / "f").st_ino;
  {
    // Both replacements are destroyed at the end of this block without Commit. "f" must keep its
    // text and inode, "g" must never appear, and any named temporaries must be removed.
    FileReplacement file((dir / "f").string());
    EXPECT_TRUE(file.Write("new", 3));
    FileReplacement fresh((dir / "g").string());
    EXPECT_TRUE(fresh.Write("new", 3));
    // Only a file system without O_TMPFILE shows the new files meanwhile.
    EXPECT_EQ(Entries(dir.path()),
              GetParam() == NewFile::kNamed
                  ? (std::vector<std::string>{".f.XXXXXX", ".g.XXXXXX", "f"})
                  : std::vector<std::string>{"f"});
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "f"), "old");
  EXPECT_EQ(Lstat(dir / "f").st_ino, before);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"f"});
}

INSTANTIATE_TEST_SUITE_P(NewFiles, EitherNewFile,
                         ::testing::Values(NewFile::kUnnamed, NewFile::kNamed),
                         [](const auto& info) {
                           return std::string(info.param == NewFile::kNamed ? "named" : "unnamed");
                         });

class FailingClose {
 public:
  // While this object lives, the close of a written file fails (the test expects EIO). The
  // destructor turns this off, and copies are deleted so it is turned off once.
  FailingClose() { filewritertest::FailCloseOfWrittenFiles(true); }
  ~FailingClose() { filewritertest::FailCloseOfWrittenFiles(false); }
  FailingClose(const FailingClose&) = delete;
  FailingClose& operator=(const FailingClose&) = delete;
};

// A failing close must count as a write failure. "f" keeps "old" and its inode, and no temporary
// is left, in both modes.
TEST_P(EitherNewFile, AFailedCloseKeepsTheFile) {
  const TmpfileMode mode(GetParam());
  testsupport::TempDir dir;
  MakeOld(dir / "f");
  const ino_t before = Lstat(dir / "f").st_ino;
  ASSERT_EQ(mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  const FailingClose failing;
  const FileWrite write = WriteText((dir / "f").string(), "new");
  EXPECT_EQ(write.failure, WriteFailure::kWrite);
  EXPECT_EQ(write.error, EIO);
  EXPECT_EQ(testsupport::ReadFile(dir / "f"), "old");
  EXPECT_EQ(Lstat(dir / "f").st_ino, before);
  // Written in place, the failure is still reported.
  const FileWrite device = WriteText((dir / "null").string(), "new");
  EXPECT_EQ(device.failure, WriteFailure::kWrite);
  EXPECT_EQ(device.error, EIO);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"f", "null"}));
}

TEST(FileWriterTest, OnlyItsOwnNewFileIsRemoved) {
  // Named mode is forced so the new file has a visible name that the test can take over.
  const TmpfileMode mode(NewFile::kNamed);
  testsupport::TempDir dir;
  MakeOld(dir / "f");
  {
    FileReplacement file((dir / "f").string());
    ASSERT_TRUE(file.Write("new", 3));
    std::string own;
    // Besides "f", the only entry is the writer's named temporary.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename() != "f") own = entry.path().filename().string();
    }
    ASSERT_FALSE(own.empty());
    // Something else takes the new file's name before the write is given up.
    testsupport::WriteFile(dir / "other", "other");
    // Another file now sits under the temporary's name. When the replacement is dropped, that file
    // must not be removed, so ".f.XXXXXX" stays, holding "other".
    fs::rename(dir / "other", dir / own);
  }
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{".f.XXXXXX", "f"}));
  EXPECT_EQ(testsupport::ReadFile(dir / "f"), "old");
}

TEST(FileWriterTest, AFailureIsKeptAndCommitAnswersTheSameTwice) {
  testsupport::TempDir dir;
  testsupport::MakeFullDevice(dir / "full");
  FileReplacement file((dir / "full").string());
  EXPECT_TRUE(file.ok());
  // After the first failed write the failure is kept. Even a zero-length write then returns false,
  // and both Commit calls report the same kWrite with ENOSPC.
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_FALSE(file.ok());
  EXPECT_FALSE(file.Write("", 0));
  EXPECT_EQ(file.status().error, ENOSPC);
  EXPECT_EQ(file.Commit().failure, WriteFailure::kWrite);
  EXPECT_EQ(file.Commit().error, ENOSPC);

  FileReplacement good((dir / "f").string());
  EXPECT_TRUE(good.Write("new", 3));
  EXPECT_TRUE(good.Commit());
  EXPECT_TRUE(good.Commit());
  // Once committed, the replacement accepts no more writes, while a repeated Commit still reports
  // success.
  EXPECT_FALSE(good.Write("more", 4));
  ExpectNew(dir / "f");
}

TEST(FileWriterTest, NewFileModeHasTheUmaskApplied) {
  testsupport::TempDir dir;
  common::WriteOptions options;
  options.new_file_mode = 0640;
  // The umask is set around the call and restored at once, so the expected mode is new_file_mode
  // with the 027 bits cleared.
  const mode_t mask = umask(027);
  const FileWrite write = WriteWholeFile((dir / "f").string(), "new", 3, options);
  umask(mask);
  ASSERT_TRUE(write);
  EXPECT_EQ(Lstat(dir / "f").st_mode & 07777, 0640u & ~027u);
}

TEST(FileWriterTest, ManyWritesMakeOneFile) {
  testsupport::TempDir dir;
  MakeOld(dir / "f");
  std::string expected;
  FileReplacement file((dir / "f").string());
  // The pieces "0 " to "999 " make 10×1 + 90×2 + 900×3 = 2890 digits plus 1000 spaces, or 3890
  // bytes in one file.
  for (int i = 0; i < 1000; ++i) {
    const std::string piece = std::to_string(i) + " ";
    ASSERT_TRUE(file.Write(piece.data(), piece.size()));
    expected += piece;
  }
  // Nothing shows under the name before the commit.
  EXPECT_EQ(testsupport::ReadFile(dir / "f"), "old");
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(testsupport::ReadFile(dir / "f"), expected);
}

// A FIFO's reader on a thread, collecting what it is sent.
class FifoReader {
 public:
  explicit FifoReader(const fs::path& path)
      : thread_([this, path] {
          const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0) return;
          char bytes[256];
          ssize_t n;
          while ((n = read(fd, bytes, sizeof bytes)) > 0) {
            got_.append(bytes, static_cast<std::size_t>(n));
          }
          close(fd);
        }) {}
  std::string Join() {
    // Join must run before destruction. A std::thread still joinable when destroyed ends the
    // program.
    thread_.join();
    return got_;
  }

 private:
  std::string got_;
  std::thread thread_;
};

TEST(FileWriterTest, FifoWithAReaderIsWrittenInPlace) {
  testsupport::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  FifoReader reader(dir / "fifo");
  ASSERT_TRUE(WriteText((dir / "fifo").string(), "new"));
  EXPECT_EQ(reader.Join(), "new");
  // A FIFO is written in place: it stays a FIFO and no other name appears.
  EXPECT_TRUE(S_ISFIFO(Lstat(dir / "fifo").st_mode));
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"fifo"});
}

TEST(FileWriterTest, FifoWithoutAReaderFailsAtOnceWhenAsked) {
  testsupport::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", dir / "link");
  common::WriteOptions options;
  // With no waiting, opening the FIFO for writing without a reader fails at once with ENXIO
  // instead of blocking.
  options.wait_for_fifo_reader = false;
  // A wait for a reader would end the test here.
  alarm(30);
  const FileWrite write = WriteWholeFile((dir / "link").string(), "new", 3, options);
  alarm(0);
  EXPECT_EQ(write.failure, WriteFailure::kOpen);
  EXPECT_EQ(write.error, ENXIO);
  // With a reader the same options write, in blocking mode.
  FifoReader reader(dir / "fifo");
  FileWrite written;
  // The reader's open may not have happened yet, so ENXIO is retried every 10 ms for up to 1000
  // tries (10 s). Any other result ends the loop.
  for (int tries = 0; tries < 1000; ++tries) {
    written = WriteWholeFile((dir / "fifo").string(), "new", 3, options);
    if (written || written.error != ENXIO) break;
    usleep(10000);  // until the reader has opened its end
  }
  EXPECT_TRUE(written) << common::WriteFailureReason(written);
  EXPECT_EQ(reader.Join(), "new");
}

// How the probe is started on its folder "$0": shell words run first (97: this
// setting cannot be made here), after the row's own preparation, and around "$@".
struct Setting {
  // With own_mounts, the shell runs under "unshare -m", so the tmpfs and bind mounts it makes stay
  // in that namespace.
  bool own_mounts;  // in a mount namespace of its own (unshare -m)
  // `first` runs before "kept" is made, `ready` after the row's preparation and the inode note,
  // and `run` is the command that wraps the probe.
  const char* first;
  const char* ready;
  const char* run;
};

const Setting kPlain{false, "", "", "\"$@\""};
const Setting kOwnMounts{true, "", "", "\"$@\""};
// A 64k tmpfs is mounted over the folder. After "kept" is made, cat fills the rest, so the probe's
// write has no room left.
const Setting kFullDisk{true, "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 97;",
                        "cat /dev/zero >\"$0/fill\" 2>/dev/null;", "\"$@\""};
// The tmpfs is remounted read-only only after "kept" exists, so the probe's open is refused.
const Setting kReadOnlyDisk{true, "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 97;",
                            "mount -o remount,ro \"$0\" || exit 97;", "\"$@\""};
// ulimit -f counts 512-byte blocks, so 1 allows 512 bytes. The subshell keeps the limit to the
// probe alone.
const Setting kFileSizeLimit{false, "", "", "(ulimit -f 1; exec \"$@\")"};  // 512 bytes
// 47213: an id that nothing else runs as.
const Setting kAsUser{false, "", "",
                      "/usr/bin/setpriv --reuid=47213 --regid=47213 --clear-groups -- \"$@\""};

struct ChildRun {
  const char* name;
  const Setting* setting;
  const char* prepare;  // shell words once "$0/kept" holds "old"
  const char* target;   // the name written, in "$0"
  std::vector<std::string> args;
  // No expected text for runs that end by a signal, since the shell (and an emulator) may print
  // their own words.
  std::optional<std::string> err;  // none after a signal: the shell's (and an emulator's) words
  int status;
  // Then: the folder's names, "kept"'s text and whether it is the file it was.
  std::string after;
};

// Each row is one run of the probe in a fresh folder. A tmpfs row is skipped where it cannot be
// mounted.
const ChildRun kChildRuns[] = {
    {"full_disk", &kFullDisk, "", "kept", {"--bytes", "65536"},
     "write: No space left on device\n", 1, "fill\nkept\nold|same\n"},
    {"full_disk_named", &kFullDisk, "", "kept", {"--no-tmpfile", "--bytes", "65536"},
     "write: No space left on device\n", 1, "fill\nkept\nold|same\n"},
    {"full_disk_new_file", &kFullDisk, "", "new", {"--bytes", "65536"},
     "write: No space left on device\n", 1, "fill\nkept\nold|same\n"},
    {"file_size_limit", &kFileSizeLimit, "", "kept", {"--ignore-xfsz", "--bytes", "4096"},
     "write: File too large\n", 1, "kept\nold|same\n"},
    {"file_size_limit_named", &kFileSizeLimit, "", "kept",
     {"--no-tmpfile", "--ignore-xfsz", "--bytes", "4096"}, "write: File too large\n", 1,
     "kept\nold|same\n"},
    // Without SIGXFSZ ignored the limit ends the process, and the file is still kept.
    {"file_size_limit_signal", &kFileSizeLimit, "", "kept", {"--bytes", "4096"}, std::nullopt,
     128 + SIGXFSZ, "kept\nold|same\n"},
    {"killed_mid_write", &kPlain, "", "kept", {"--bytes", "4096", "--kill-after", "1000"},
     std::nullopt, 128 + SIGKILL, "kept\nold|same\n"},
    {"killed_mid_write_new_file", &kPlain, "", "new", {"--bytes", "4096", "--kill-after", "1000"},
     std::nullopt, 128 + SIGKILL, "kept\nold|same\n"},
    // Where no O_TMPFILE is to be had, the new file's name is what a killed run leaves.
    {"killed_mid_write_named", &kPlain, "", "kept",
     {"--no-tmpfile", "--bytes", "4096", "--kill-after", "1000"}, std::nullopt, 128 + SIGKILL,
     ".kept.XXXXXX\nkept\nold|same\n"},
    {"read_only_folder", &kReadOnlyDisk, "", "kept", {"--bytes", "3"},
     "open: Read-only file system\n", 1, "kept\nold|same\n"},
    {"read_only_folder_new_file", &kReadOnlyDisk, "", "new", {"--bytes", "3"},
     "open: Read-only file system\n", 1, "kept\nold|same\n"},
    {"bind_mounted_file_written_in_place", &kOwnMounts,
     "printf other >\"$0/other\"; mount --bind \"$0/other\" \"$0/kept\" || exit 97", "kept",
     {"--bytes", "3"}, "", 0, "kept\nother\nnnn|same\n"},
    // Without the capability that AT_EMPTY_PATH takes: linked through /proc/self/fd.
    {"user_replaces_its_file", &kAsUser, "chown 47213 \"$0\" \"$0/kept\"", "kept",
     {"--bytes", "3"}, "", 0, "kept\nnnn|replaced\n"},
    {"user_writes_in_place_where_the_folder_takes_no_file", &kAsUser,
     "chmod 666 \"$0/kept\"", "kept", {"--bytes", "3"}, "", 0, "kept\nnnn|same\n"},
    {"user_replaces_no_file_it_cannot_write", &kAsUser, "chown 47213 \"$0\"; chmod 444 \"$0/kept\"",
     "kept", {"--bytes", "3"}, "open: Permission denied\n", 1, "kept\nold|same\n"},
    {"user_makes_no_file_where_the_folder_takes_none", &kAsUser, "", "new", {"--bytes", "3"},
     "open: Permission denied\n", 1, "kept\nold|same\n"},
};

void PrintTo(const ChildRun& run, std::ostream* out) { *out << run.name; }

class ChildRuns : public ::testing::TestWithParam<ChildRun> {};

TEST_P(ChildRuns, LeaveWhatWasThereUnlessTheyCommit) {
  const ChildRun& run = GetParam();
  testsupport::TempDir dir;
  // The user of the kAsUser rows reaches the folder.
  ASSERT_EQ(chmod(dir.str().c_str(), 0755), 0);
  const fs::path folder = dir / "d";
  fs::create_directory(folder);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  // An exit of 98 means "kept" could not be made. The probe's status is saved before ls and the
  // inode check, and the script ends with it.
  const std::string script =
      std::string(run.setting->first) + " printf old >\"$0/kept\" || exit 98; " + run.prepare +
      "\nbefore=$(stat -c %i \"$0/kept\"); " + run.setting->ready + run.setting->run +
      "\nstatus=$?; ls -A \"$0\"; printf '%s|' \"$(cat \"$0/kept\")\"; "
      "[ \"$(stat -c %i \"$0/kept\")\" = \"$before\" ] && echo same || echo replaced; "
      "exit $status";
  // With sh -c, the folder becomes $0 and the words pushed after it become "$@".
  std::vector<std::string> argv = {"/bin/sh", "-c", script, folder.string()};
  if (run.setting->own_mounts) argv.insert(argv.begin(), {"/usr/bin/unshare", "-m"});
  // The emulator prefix is added by hand, so RunProcess is told not to add its own.
  for (const std::string& word : testsupport::EmulatorPrefix()) argv.push_back(word);
  argv.push_back(FILE_WRITER_PROBE_PATH);
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  argv.push_back((folder / run.target).string());
  testsupport::ProcessOptions options;
  options.emulate = false;
  options.timeout_seconds = 60;
  const testsupport::ProcessResult result = testsupport::RunProcess(argv, options);
  // 97 comes only from a mount in `first`, `ready` or the preparation, and marks a setting this
  // machine cannot make.
  if (result.exit_code == 97) {
    GTEST_SKIP() << "no tmpfs can be mounted here (it takes root and a mount namespace, "
                    "unshare -m)";
  }
  if (run.err) {
    EXPECT_EQ(result.err, *run.err);
  }
  EXPECT_EQ(result.exit_code, run.status);
  // The temporary's random suffix in the ls output is masked as in Entries.
  EXPECT_EQ(std::regex_replace(result.out, std::regex("\\.[A-Za-z0-9]{6}\n"), ".XXXXXX\n"),
            run.after);
}

INSTANTIATE_TEST_SUITE_P(Settings, ChildRuns, ::testing::ValuesIn(kChildRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// The report file of a run of the probe's --reserve in `dir`, with the shell words
// `redirections` applied to the probe.
std::string ReserveReport(const testsupport::TempDir& dir, const std::string& redirections) {
  // "sh" fills $0, and the redirections run with exec, so the probe starts with the descriptors
  // already closed or left as they are.
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" " + redirections, "sh"};
  for (const std::string& word : testsupport::EmulatorPrefix()) argv.push_back(word);
  argv.insert(argv.end(), {FILE_WRITER_PROBE_PATH, "--reserve", (dir / "report").string()});
  testsupport::ProcessOptions options;
  options.emulate = false;
  const testsupport::ProcessResult result = testsupport::RunProcess(argv, options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return testsupport::ReadFile(dir / "report");
}

TEST(FileWriterTest, ClosedStandardDescriptorsAreReservedAndStillFail) {
  testsupport::TempDir dir;
  // With 0, 1 and 2 closed, the probe reserves them so the next open lands above 2, yet reading or
  // writing them still fails with EBADF.
  EXPECT_EQ(ReserveReport(dir, "<&- >&- 2>&-"),
            "next descriptor above 2: yes\n"
            "read 0: Bad file descriptor\n"
            "write 1: Bad file descriptor\n"
            "write 2: Bad file descriptor\n");
  // Open ones are left as they are.
  EXPECT_EQ(ReserveReport(dir, ""),
            "next descriptor above 2: yes\nread 0: ok\nwrite 1: ok\nwrite 2: ok\n");
}

TEST(FileWriterTest, ReasonsInTheSystemsWords) {
  // kNone gives an empty reason. Otherwise the reason is the system's text for the error.
  EXPECT_EQ(common::WriteFailureReason({}), "");
  EXPECT_EQ(common::WriteFailureReason({WriteFailure::kDirectory, EISDIR}), "Is a directory");
  EXPECT_EQ(common::WriteFailureReason({WriteFailure::kWrite, EFBIG}), "File too large");
}

}  // namespace
