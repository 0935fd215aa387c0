/*
 * Runs the registry's small configuration files through the library's calls and checks both what
 * the calls return and what they leave in the sandbox's host folder. The helpers turn a read into
 * one string, either the value or the status number, so that a table can hold successes and
 * failures side by side. rewritten_files() pairs each rewritten file with a write, a read back and
 * the status of a refused write, and three tests loop over it. Calls that could block, that lower
 * a process limit, give up root or are to be killed run in a child process, and the parent then
 * looks at the files.
 */
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "credutl.h"
#include "kesp_base.h"
#include "kesp_knob.h"
#include "registry.h"
#include "registry_prop_local.h"
#include "tbs_status.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"

namespace dorvik::test {
namespace {

using RegistryFiles = LibraryTest;

// Each gives its result as text, or the status.
std::string host_names(size_t size = 100) {
  // The arrays hold 100 bytes whatever size says, so a caller may pass less to play a short
  // buffer, but not more.
  char master[100] = "";
  char backups[100] = "";
  size_t lengths[2] = {};
  const kesp_status_t status = registry_prop_get_hostnames_local(size, size, &lengths[0], &lengths[1], master, backups);
  // Both buffers are appended to the status, so an expected plain "1001" also proves that the
  // failed call wrote no name into either.
  if (status != TBS_ST_OK) return std::to_string(status) + master + backups;
  // The lengths count the terminating zero: "alpha" gives 6, and an empty backup list gives 1.
  EXPECT_THAT(lengths, ElementsAre(std::strlen(master) + 1, std::strlen(backups) + 1));
  return std::string(master) + "|" + backups;
}

std::string default_host() {
  char *host = nullptr;
  const kesp_status_t status = rgy_get_server_host(0, 0, &host);
  // The text is copied into the returned string before the Stored temporary ends with this
  // statement.
  return status == TBS_ST_OK ? Stored<char>(host).get() : std::to_string(status);
}

std::string default_region(size_t size = 100) {
  char region[100] = "";
  const kesp_status_t status = rgy_fetch_default_region(size, region);
  return status == TBS_ST_OK ? region : std::to_string(status);
}

// The reader takes words divided by spaces, tabs or line ends: the first is the master, the second
// the backups, and a third is ignored. A missing word reads as empty and not as an error. A master
// of 63 characters is accepted, one of 64 fails the call.
TEST_F(RegistryFiles, HostsFileHoldsTwoWords) {
  const std::string longest(63, 'h');
  const std::pair<std::string, std::string> cases[] = {
      {" alpha \t beta:gamma third\n", "alpha|beta:gamma"},
      {"alpha", "alpha|"},
      {"", "|"},
      {longest, longest + "|"},
      {longest + "h", "1001"},
      {"alpha " + std::string(5000, 'b'), "1001"},
  };
  // No file exists yet, which is a failure, unlike the empty file in the table.
  EXPECT_EQ(host_names(), "1001");
  for (const auto &[contents, expected] : cases) {
    sandbox.write("host/rgy_hosts.conf", contents);
    EXPECT_EQ(host_names(), expected);
  }
  // With a size of 4, "abc" fits with its terminator but "defg" needs five bytes. The call fails
  // as a whole and does not hand out the master that would fit.
  sandbox.write("host/rgy_hosts.conf", "abc defg");
  EXPECT_EQ(host_names(4), "1001");
}

// Makes every write of more than two bytes fail, in this process, with an error rather than a signal.
bool refuses_to_grow_files() {
  // An unprivileged process cannot raise the hard limit again, so this belongs in a child that
  // ends soon after. A longer write may still store its first two bytes before the next one gets
  // EFBIG, which is how a write comes to fail part-way.
  const rlimit tiny{2, 2};
  std::signal(SIGXFSZ, SIG_IGN);
  return setrlimit(RLIMIT_FSIZE, &tiny) == 0;
}

// The first write finds nothing to keep and makes no backup, and the second leaves the alpha text
// in the .old file. None of the refusals that follow may touch either file, which the two reads at
// the end check.
TEST_F(RegistryFiles, RewriteKeepsThePreviousFileAndRefusesWhatWouldNotReadBack) {
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "alpha", ""), TBS_ST_OK);
  EXPECT_EQ(sandbox.read("host/rgy_hosts.conf.old"), "<missing>");
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "beta", "gamma"), TBS_ST_OK);

  // The reader splits at blanks, so this one name would come back as master "two" and backup
  // "words".
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "two words", ""), TBS_ST_FAILED);
  // Names that are too long are refused, not cut to fit.
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "a", std::string(64, 'b').c_str()), TBS_ST_FAILED);
  EXPECT_EQ(registry_prop_set_region_names_local(0, 0, std::string(33, 'r').c_str(), ""), TBS_ST_FAILED);
  // The reader skips an empty first line, so "b1:b2" would come back as the master. A null first
  // name is refused as well.
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "", "b1:b2"), TBS_ST_FAILED);
  EXPECT_EQ(registry_prop_set_region_names_local(0, 0, nullptr, "east"), TBS_ST_FAILED);
  EXPECT_TRUE(in_child_process(
      [] { return refuses_to_grow_files() && registry_prop_set_hostnames_local(0, 0, "delta", "") == TBS_ST_FAILED; }));

  // Each name has a line of its own, and an empty backup list still gets its line end. That is why
  // the backup, written from "alpha" and "", holds two line ends.
  EXPECT_EQ(sandbox.read("host/rgy_hosts.conf"), "beta\ngamma\n");
  EXPECT_EQ(sandbox.read("host/rgy_hosts.conf.old"), "alpha\n\n");
}

// A file that the library rewrites: a write, and what reading the file back through the library gives after it.
struct Rewritten {
  // Path below the sandbox's root; a backup has the same path with .old added.
  std::string file;
  std::function<kesp_status_t()> write;
  std::function<std::string()> read_back;
  // What read_back gives once write has succeeded, in the text form of the helper it uses.
  std::string written;
  kesp_status_t refused;  // when the disk refuses the write
  // Whether a rewrite leaves the previous regular file under the .old name.
  bool keeps_backup;
};

std::vector<Rewritten> rewritten_files() {
  // EFBIG is the error of a write beyond RLIMIT_FSIZE. The lifetime and type writers pass it on as
  // a status, while the hosts and region writers report TBS_ST_FAILED for it.
  const kesp_status_t too_large = tbs_errno2status(EFBIG);
  return {
      {"host/rgy_hosts.conf", [] { return registry_prop_set_hostnames_local(0, 0, "alpha", "beta"); },
       [] { return host_names(); }, "alpha|beta", TBS_ST_FAILED, true},
      {"host/rgy_region.conf", [] { return registry_prop_set_region_names_local(0, 0, "east", ""); },
       [] { return default_region(); }, "east", TBS_ST_FAILED, true},
      {"host/server_group_lifetime",
       [] { return kesp_knoblet_set_integer(KESP_KNOB_SERVER_GROUP_LIFETIME, knoblet_host, nullptr, 120); },
       [] {
         int32_t value = 0;
         const kesp_status_t status = kesp_knob_get_integer(KESP_KNOB_SERVER_GROUP_LIFETIME, nullptr, &value);
         return std::to_string(status == TBS_ST_OK ? value : static_cast<int32_t>(status));
       },
       "120", too_large, false},
      {"host/rgy_svr.conf", [] { return rgy_set_svr_type(RGY_SVR_SLAVE); },
       [] { return std::to_string(rgy_get_svr_type()); }, std::to_string(RGY_SVR_SLAVE), too_large, false},
  };
}

// Whatever stands at the name, a write has to put a new regular file there and must not write
// through to what the old name led to. After the three kinds of obstacle, the same write is
// refused by the file size limit, and the folder is compared with its state before.
TEST_F(RegistryFiles, EveryRewriteReplacesWhatStandsThereAndLeavesNothingWhenItFails) {
  namespace fs = std::filesystem;
  const std::string victim = sandbox.write("victim", "precious");
  // The mode differs from the 0600 that the umask below gives to a new file, so the hard link row
  // can tell a mode handed on from a default one.
  fs::permissions(victim, fs::perms(0640));
  // The umask belongs to the whole process and is inherited by the children that write, so it is
  // set before the loop and put back at the end.
  const mode_t umask_before = umask(077);
  // What may stand at a file's name, and the mode that the new file gets: a regular file hands on its own, a link or
  // a FIFO none.
  const struct {
    const char *what;
    std::function<void(const fs::path &)> make;
    fs::perms mode;
    // What .old holds afterwards, for files that keep a backup. A link or a FIFO does not count as
    // a previous file, so it leaves none.
    const char *backup;
  } standing[] = {
      {"a symbolic link", [&](const fs::path &at) { fs::create_symlink(victim, at); }, fs::perms(0600), "<missing>"},
      {"a hard link", [&](const fs::path &at) { fs::create_hard_link(victim, at); }, fs::perms(0640), "precious"},
      {"a FIFO", [](const fs::path &at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }, fs::perms(0600), "<missing>"},
  };
  for (const Rewritten &rewritten : rewritten_files()) {
    const std::string &file = rewritten.file;
    for (const auto &[what, make, mode, backup] : standing) {
      const std::string where = file + " at " + what;
      // The round before leaves a regular file and perhaps a backup, and a link or FIFO cannot be
      // made at a name in use. Removing a missing file is no error.
      fs::remove(sandbox.path(file));
      fs::remove(sandbox.path(file + ".old"));
      make(sandbox.path(file));
      // In a child, and within a time, so that a write that would wait on what stands there fails and ends.
      EXPECT_TRUE(in_child_process([&] {
        alarm(10);
        return rewritten.write() == TBS_ST_OK;
      })) << where;
      // The victim would change if the write followed the symbolic link, or if it truncated the
      // file that the hard link shares instead of replacing the name.
      EXPECT_EQ(sandbox.read("victim"), "precious") << where;
      // symlink_status does not follow links, so a link left in place shows up as a link and not
      // as the regular file behind it.
      const fs::file_status live = fs::symlink_status(sandbox.path(file));
      const fs::file_status kept = fs::symlink_status(sandbox.path(file + ".old"));
      EXPECT_EQ(live.type(), fs::file_type::regular) << where;
      EXPECT_THAT(kept.type(), testing::AnyOf(fs::file_type::regular, fs::file_type::not_found)) << where;
      // Reading what is no file could wait for good, here and in the writes that follow.
      if (!fs::is_regular_file(live) || (fs::exists(kept) && !fs::is_regular_file(kept))) {
        for (const char *suffix : {"", ".old"}) fs::remove(sandbox.path(file + suffix));
        continue;
      }
      EXPECT_EQ(live.permissions(), mode) << where;
      EXPECT_EQ(rewritten.read_back(), rewritten.written) << where;
      // In the hard link row the replaced file is the victim itself under a second name, hence its
      // text in the backup.
      EXPECT_EQ(sandbox.read(file + ".old"), rewritten.keeps_backup ? backup : "<missing>") << where;
    }

    // A write that the disk refuses part-way keeps the old file whole, tells why, and leaves nothing beside it.
    const std::string written = sandbox.read(file);
    // The names are taken before the refused write, so that a temporary file it leaves behind
    // appears as an extra name.
    const std::vector<std::string> before = sandbox.names("host");
    EXPECT_TRUE(in_child_process([&] { return refuses_to_grow_files() && rewritten.write() == rewritten.refused; }))
        << file;
    EXPECT_EQ(sandbox.read(file), written);
    EXPECT_EQ(sandbox.names("host"), before) << file;
  }
  umask(umask_before);
}

// The first loop gives each reader a FIFO and expects the result of a missing file. The second
// runs one call for each row with something odd in its way, then compares the hosts file and the
// type file.
TEST_F(RegistryFiles, NothingAtAFilesNameKeepsAReaderWaitingNorTakesTheHostsFilesPlace) {
  namespace fs = std::filesystem;
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a careless
  // reader hangs until its alarm.
  const auto fifo_at = [&](const char *file) {
    fs::remove(sandbox.path(file));
    ASSERT_EQ(mkfifo(sandbox.path(file).c_str(), 0644), 0) << file;
  };
  const std::string cannot_demote = "Error: Cannot demote MASTER registry server \"testhost\".\n";
  // The refusal is printed twice, before and after the line on intervention, and the rows compare
  // the whole text in that order.
  const std::string demotion_refused = cannot_demote +
                                       "Error: Unrecoverable error has occurred. Administrator intervention is "
                                       "required to alter registry server type.\n" +
                                       cannot_demote;
  // Reading what is no file could wait for good.
  const auto read_if_regular = [&](const char *file) {
    const fs::file_status status = fs::symlink_status(sandbox.path(file));
    return fs::exists(status) && !fs::is_regular_file(status) ? "<not a file>" : sandbox.read(file);
  };
  // Each in a child, and within a time, so that one that would wait fails and ends.
  const struct {
    const char *what;
    std::function<void()> make;
    std::function<bool()> call;
    // Null leaves the hosts file unchecked, for the row whose call only reads and so leaves the
    // FIFO in place.
    const char *hosts_file;
    const char *type_file;
  } rows[] = {
      {"the master line replaced over a FIFO", [&] { fifo_at("host/rgy_hosts.conf"); },
       [] { return rgy_clnt_conf_change(RGY_CONF_SET_MASTER, "gamma") == TBS_ST_OK; }, "gamma\n\n", "<missing>"},
      {"the hosts read from a FIFO", [&] { fifo_at("host/rgy_hosts.conf"); },
       [] { return host_names() == std::to_string(TBS_ST_FAILED); }, nullptr, "<missing>"},
      {"the type read from a FIFO, then written over it", [&] { fifo_at("host/rgy_svr.conf"); },
       [] { return rgy_get_svr_type() == RGY_SVR_NONE && rgy_change_server_type(RGY_SVR_SLAVE) == TBS_ST_OK; },
       "alpha\nbeta\n", "slave"},
      {"a demotion with a FIFO kept as the hosts file before promotion",
       [&] {
         // With the type set to master, the change to slave is a demotion, which puts the .old
         // hosts file back. Here that is a FIFO, so the demotion has to fail with the hosts file
         // and the type as they were.
         sandbox.write("host/rgy_svr.conf", "master");
         fifo_at("host/rgy_hosts.conf.old");
       },
       [&] { return rgy_change_server_type(RGY_SVR_SLAVE) == TBS_ST_FAILED && messages() == demotion_refused; },
       "alpha\nbeta\n", "master"},
      {"a demotion with a link kept as the hosts file before promotion",
       [&] {
         sandbox.write("host/rgy_svr.conf", "master");
         // The link leads to a well-formed hosts text, so the refusal can only come from its being
         // a link. A call that followed it would find "delta" ready for use.
         sandbox.write("elsewhere", "delta\n\n");
         fs::create_symlink(sandbox.path("elsewhere"), sandbox.path("host/rgy_hosts.conf.old"));
       },
       [&] { return rgy_change_server_type(RGY_SVR_SLAVE) == TBS_ST_FAILED && messages() == demotion_refused; },
       "alpha\nbeta\n", "master"},
  };
  // Each file read over a FIFO reads as a missing one.
  const std::string missing[] = {std::to_string(TBS_ST_FAILED), std::to_string(TBS_ST_FAILED), "0",
                                 std::to_string(RGY_SVR_NONE)};
  // The entries of missing stand in the order of rewritten_files(): hosts, region, lifetime, type.
  // A file added there needs its entry here too, since the loop below indexes missing by the
  // position in files.
  const std::vector<Rewritten> files = rewritten_files();
  for (size_t i = 0; i < files.size(); ++i) {
    fifo_at(files[i].file.c_str());
    EXPECT_TRUE(in_child_process([&] {
      alarm(10);
      return files[i].read_back() == missing[i];
    })) << files[i].file;
    // The rows below clear the hosts and type names only, so a FIFO at the region or lifetime file
    // would otherwise stay for them.
    fs::remove(sandbox.path(files[i].file));
  }

  for (const auto &row : rows) {
    // Each row starts from the same state: the alpha and beta hosts file, no backup and no type
    // file.
    for (const char *file : {"host/rgy_hosts.conf", "host/rgy_hosts.conf.old", "host/rgy_svr.conf"})
      fs::remove(sandbox.path(file));
    sandbox.write("host/rgy_hosts.conf", "alpha\nbeta\n");
    row.make();
    // Called to drop the text gathered so far, because the demotion rows compare all that
    // messages() gives.
    messages();
    EXPECT_TRUE(in_child_process([&] {
      alarm(10);
      return row.call();
    })) << row.what;
    if (row.hosts_file != nullptr) {
      EXPECT_EQ(read_if_regular("host/rgy_hosts.conf"), row.hosts_file) << row.what;
    }
    EXPECT_EQ(read_if_regular("host/rgy_svr.conf"), row.type_file) << row.what;
  }
}

// A rewrite makes a new file, which would belong to root with mode 0600 under the umask of 077.
// Root therefore has to hand on owner, group and mode from the file it replaces, or the service
// user could no longer read it.
TEST_F(RegistryFiles, RootKeepsTheServiceUsersAccessForItToReadTheNewFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make files that another user owns";
  // Serves as user id and group id alike; chown and the set calls take bare numbers.
  constexpr uid_t kNobody = 65534;
  namespace fs = std::filesystem;
  // The child without root needs search permission on both folders to reach the files at all.
  for (const char *folder : {"", "host"}) fs::permissions(sandbox.path(folder), fs::perms(0755));
  const std::vector<Rewritten> files = rewritten_files();
  for (const Rewritten &rewritten : files) {
    const std::string path = sandbox.write(rewritten.file, "old\n");
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    fs::permissions(path, fs::perms(0644));
  }

  const mode_t umask_before = umask(077);
  for (const Rewritten &rewritten : files) {
    EXPECT_EQ(rewritten.write(), TBS_ST_OK) << rewritten.file;
    struct stat made = {};
    ASSERT_EQ(lstat(sandbox.path(rewritten.file).c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, kNobody) << rewritten.file;
    EXPECT_EQ(made.st_gid, kNobody) << rewritten.file;
    EXPECT_EQ(made.st_mode & ACCESSPERMS, 0644U) << rewritten.file;
  }
  umask(umask_before);
  EXPECT_TRUE(in_child_process([&] {
    // The order matters: once setuid has given up root, setgroups and setgid would be refused.
    // Clearing the extra groups keeps root's groups from granting the access that is being tested.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return false;
    return std::ranges::all_of(files,
                               [](const Rewritten &rewritten) { return rewritten.read_back() == rewritten.written; });
  }));
}

// Each thread writes its name as master and as backups, so a mix of two writes shows as unequal
// halves, such as "a|longer". A read may find the other thread's text, hence either pair is right.
TEST_F(RegistryFiles, ThreadsThatRewriteNeverShowAHalfFile) {
  const auto rewrite = [](const char *name) {
    for (int round = 0; round < 20; ++round) {
      EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, name, name), TBS_ST_OK);
      EXPECT_THAT(host_names(), testing::AnyOf("a|a", "longer|longer"));
    }
  };
  // The future joins its thread when it is destroyed at the end of the test, so both loops finish
  // before the sandbox goes.
  const auto other = std::async(std::launch::async, rewrite, "longer");
  rewrite("a");
}

TEST_F(RegistryFiles, ProcessesThatRewriteNeverShowAPartOfTheFileOrItsBackupNorLeaveOne) {
  // Two writes are needed before the reader starts, because the first has no file to keep and so
  // makes no .old.
  for (int round = 0; round < 2; ++round) ASSERT_EQ(registry_prop_set_hostnames_local(0, 0, "parent", "parent"), 0);
  const auto rewrite = [](const char *name) {
    // Failures are counted and returned, since an expectation that fails in the child would be
    // recorded only in the child's copy of the test.
    int failed = 0;
    for (int round = 0; round < 400; ++round)
      failed += registry_prop_set_hostnames_local(0, 0, name, name) != TBS_ST_OK;
    return failed;
  };
  // Only this flag is shared while the threads run. torn belongs to the reader until get() has
  // returned, so it can be a plain int.
  std::atomic<bool> writing = true;
  int torn = 0;
  // The reader starts after the fork, so that the child holds none of the locks that it takes.
  const auto read_while_writing = [&] {
    // The loop header adds one for each round and the body takes it back for a good read, so only
    // bad rounds add up. With 10 rounds and one bad read, torn ends at 1.
    for (; writing; ++torn) {
      const std::string seen = host_names();
      const std::string kept = sandbox.read("host/rgy_hosts.conf.old");
      if ((seen == "parent|parent" || seen == "child|child") &&
          (kept == "parent\nparent\n" || kept == "child\nchild\n"))
        --torn;
    }
  };
  EXPECT_TRUE(in_child_process([&] { return rewrite("child") == 0; },
                               [&] {
                                 auto reader = std::async(std::launch::async, read_while_writing);
                                 EXPECT_EQ(rewrite("parent"), 0);
                                 // Cleared after the parent's last write, so that the reader
                                 // watches all of them; get() then joins it before torn is
                                 // checked.
                                 writing = false;
                                 reader.get();
                               }));
  EXPECT_EQ(torn, 0);
  // A temporary file left by either process would be a third name.
  EXPECT_THAT(sandbox.names("host"), ElementsAre("rgy_hosts.conf", "rgy_hosts.conf.old"));
}

TEST_F(RegistryFiles, WriterKilledAtAnyMomentLeavesWholeFilesAndADemotionPutsOneBack) {
  // The texts have 11 and 127 bytes, so a long one cut short, or a short one laid over a long one,
  // matches neither.
  const std::string texts[] = {"alpha\nbeta\n", std::string(63, 'm') + "\n" + std::string(60, 'b') + ":b\n"};
  // Takes a text apart into its two names, so that the library writes exactly that text again.
  // Both calls move rest forward, so the master has to be taken first.
  const auto write = [&](const std::string &text) {
    std::string_view rest = text;
    const std::string master(next_token(rest));
    const std::string backups(next_token(rest));
    return registry_prop_set_hostnames_local(0, 0, master.c_str(), backups.c_str());
  };
  // This leaves the long text live and the short one as backup, so both files exist before the
  // first kill.
  for (const std::string &text : texts) ASSERT_EQ(write(text), TBS_ST_OK);
  // Anything else is returned as it was read, so that a failed check shows the damaged text.
  const auto whole = [&](const std::string &file) {
    const std::string seen = sandbox.read(file);
    return seen == texts[0] || seen == texts[1] ? "whole" : seen;
  };

  // Killed a few hundred times, at moments that fall anywhere in its writes.
  std::mt19937 random(static_cast<unsigned>(getpid()));
  // Microseconds that a writer may run. The seed is the process id, so different runs cut at
  // different moments.
  std::uniform_int_distribution<int> delay(0, 2000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int kills = 0;
  // Ends at 300 kills or after five seconds, whichever comes first; a slow machine still has to
  // reach 100.
  for (; kills < 300 && std::chrono::steady_clock::now() < deadline; ++kills) {
    const pid_t writer = fork();
    if (writer == 0) {
      // The loop has no exit, so the child cannot run on into the parent's checks; the signal ends
      // it.
      for (size_t round = 0;; ++round) write(texts[round % 2]);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(writer, SIGKILL);
    // Waiting for the child makes sure that it has stopped writing before the files are read.
    ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
    ASSERT_EQ(whole("host/rgy_hosts.conf"), "whole") << "after kill " << kills;
    ASSERT_EQ(whole("host/rgy_hosts.conf.old"), "whole") << "after kill " << kills;
  }
  EXPECT_GE(kills, 100);

  // One completed write must also clear away temporary files that killed writers may have left.
  ASSERT_EQ(write(texts[0]), TBS_ST_OK);
  EXPECT_THAT(sandbox.names("host"), ElementsAre("rgy_hosts.conf", "rgy_hosts.conf.old"));
  sandbox.write("host/rgy_svr.conf", "master");
  // The demotion puts the .old text back at the live name, so the backup is gone afterwards and
  // only the hosts and type files remain.
  EXPECT_EQ(rgy_change_server_type(RGY_SVR_SLAVE), TBS_ST_OK);
  EXPECT_EQ(whole("host/rgy_hosts.conf"), "whole");
  EXPECT_THAT(sandbox.names("host"), ElementsAre("rgy_hosts.conf", "rgy_svr.conf"));
}

// A failed read is not remembered, as the second call finds the new file. A successful one is:
// "beta" on disk stays unseen until the cache is invalidated.
TEST_F(RegistryFiles, DefaultHostIsReadOnceUntilInvalidated) {
  EXPECT_EQ(default_host(), "1001");
  sandbox.write("host/rgy_hosts.conf", "alpha");
  EXPECT_EQ(default_host(), "alpha");
  sandbox.write("host/rgy_hosts.conf", "beta");
  EXPECT_EQ(default_host(), "alpha");
  rgy_hostname_cache_inval();
  EXPECT_EQ(default_host(), "beta");
}

TEST_F(RegistryFiles, ProcessRegionOverridesTheFile) {
  EXPECT_EQ(rgy_set_process_default_region("mine"), TBS_ST_OK);
  // A region set for the process does not replace the file: without a region file the fetch still
  // fails.
  EXPECT_EQ(default_region(), "1001");
  ASSERT_EQ(registry_prop_set_region_names_local(0, 0, "east", "west"), TBS_ST_OK);
  // A refused name leaves the region set before in force.
  EXPECT_EQ(rgy_set_process_default_region(std::string(33, 'r').c_str()), TBS_ST_FAILED);
  EXPECT_EQ(default_region(), "mine");
  // The empty name takes the process's region away, so the file counts again.
  EXPECT_EQ(rgy_set_process_default_region(""), TBS_ST_OK);
  EXPECT_EQ(default_region(), "east");
  // "east" needs five bytes with its terminator; a short buffer gives another status than a
  // missing file.
  EXPECT_EQ(default_region(4), "1072");

  // When an allocation fails, the region in force before must stay, here "east" from the file, and
  // a message must tell of it. Without a failure "new" takes over silently.
  with_each_allocation_failing([] { rgy_set_process_default_region("new"); },
                               [&](bool failed) {
                                 EXPECT_EQ(default_region(), failed ? "east" : "new");
                                 EXPECT_EQ(messages().empty(), !failed);
                               });
}

TEST_F(RegistryFiles, UserRegionMapServesTheWebInterface) {
  // The names come from the library's own lookup, so the map rows fit whichever user runs the
  // test.
  credutl_sid_credentials_t ids{};
  credutl_get_sid_credentials(&ids);
  credutl_string_credentials_t me{};
  ASSERT_EQ(credutl_sid_credentials_to_string_credentials(&ids, &me), TBS_ST_OK);
  const std::string user = me.user;
  const std::string group = std::string("group:") + me.group;

  sandbox.write("host/rgy_region.conf", "file");
  setenv("VNWEB_USER_REGION_MAPFILE", sandbox.path("map").c_str(), 1);
  // Naming a map file changes nothing by itself. Once the next variable is set the map is needed,
  // and as none exists yet the call fails instead of falling back to the region file.
  EXPECT_EQ(default_region(), "file");
  setenv("NORVANE_WEB_GUI", "1", 1);
  EXPECT_EQ(default_region(), "1001");

  // A user entry beats a group entry, which beats %DEFAULT%. Of several entries for the user the
  // first counts, while for the group and the default it is the last: two regions that list the
  // group give r2, and so do two that list the default. Text after # is ignored.
  const std::pair<std::string, const char *> cases[] = {
      {"r1 = { " + group + " }\nr2 {\n " + group + "\n}\nr3 { %DEFAULT% }\n", "r2"},
      {"r1 { " + group + " }\nr2 { " + user + " }\nr3 { " + user + " }\n", "r2"},
      {"r1 { %DEFAULT% }\nr2 { %DEFAULT% }\nr3 { # " + user + "\n }\n", "r2"},
      {"r1 { other } r2 {\nr3 " + user, "r3"},
      {"r1 { <unknown>\\" + user + " }", "r1"},
      {"r1 { corp\\" + user + " " + user + "x " + user.substr(0, user.size() - 1) + " %DEF }", "1001"},
      {"}\nr1 { " + user + " }", "1001"},
      {std::string(33, 'r') + " { " + user + " }", "1001"},
      {"", "1001"},
  };
  // The prefix <unknown> before the user still matches, but another domain, a longer or shorter
  // name or a cut %DEFAULT% does not. A leading closing brace or a region name of 33 characters
  // makes the lookup fail.
  for (const auto &[map, expected] : cases) {
    sandbox.write("map", map);
    EXPECT_EQ(default_region(), expected) << map;
  }
}

}  // namespace
}  // namespace dorvik::test
