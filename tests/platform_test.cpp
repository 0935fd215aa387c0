#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <rpc/rpc.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "clp.h"
#include "date.h"
#include "fileutl.h"
#include "imsg.h"
#include "kesp_clnt.h"
#include "lib/kesp/report.h"
#include "lib/kesp/wire.h"
#include "pfm.h"
#include "platform/common/scope.h"
#include "rt.h"
#include "stg.h"
#include "strutl.h"
#include "tbs_cmsg.h"
#include "tbs_product.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "tests/support/broker.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "tests/support/sandbox.h"
#include "tests/support/words.h"
#include "xdr_base.h"
#include "xdr_ez.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

using Platform = LibraryTest;

TEST(Messages, SeverityChoosesTheStreamAndTheLabel) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  imsg_set_app_name("tool");
  errno = EDOM;
  print(IMSG_INFO, "one %s", "line");
  print(IMSG_PROGRESS, ", continued\n");
  print(IMSG_WARNING, "%s\n", "100%n");
  report_error(TBS_CMSG_FAILED, "open", static_cast<const char *>(nullptr));
  print(IMSG_REFUSAL, "%s\n", std::string(3000, 'x').c_str());
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "tool: one line, continued\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tool: Warning: 100%n\ntool: Error: Operation \"open\" failed: .\ntool: " + std::string(3000, 'x') + "\n");
}

TEST_F(Platform, TracingFollowsTheEnvironment) {
  EXPECT_FALSE(tracing("registry", 1));
  trace(3, "scheduler:registry");
  EXPECT_TRUE(tracing("registry", 3));
  EXPECT_FALSE(tracing("registry", 4));
  EXPECT_FALSE(tracing("regist", 1));
}

TEST_F(Platform, PostedFaultWaitsForTheOutermostEnable) {
  std::signal(SIGUSR1, [](int /*signal*/) { pfm_post(PFM_FAULT_QUIT); });
  int reached = 0;
  const auto body = [](void *steps) {
    pfm_inhibit();
    pfm_inhibit();
    std::raise(SIGUSR1);
    pfm_enable();
    *static_cast<int *>(steps) = 1;
    pfm_enable();
    *static_cast<int *>(steps) = 2;
  };
  EXPECT_EQ(pfm_catch(body, &reached), PFM_FAULT_QUIT);
  EXPECT_EQ(reached, 1);
  EXPECT_EQ(pfm_catch([](void *) { const DeferFaults defer; }, nullptr), TBS_ST_OK);

  std::raise(SIGUSR1);
  EXPECT_THROW(rt_dispatch(-1), pfm_fault_t) << "the loop does not go to sleep on a posted fault";
}

TEST_F(Platform, EventLoopRunsTimersInOrderAndWatchesDescriptors) {
  std::string log;
  rt_sched([](void *text) { *static_cast<std::string *>(text) += "late "; }, &log, 20);
  rt_sched([](void *text) { *static_cast<std::string *>(text) += "early "; }, &log, 10);
  advance_clock(9);
  EXPECT_EQ(rt_dispatch(0), 0);
  advance_clock(11);
  EXPECT_EQ(rt_dispatch(-1), 2);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const Descriptor reader(ends[0]);
  const auto on_readable = [](int fd, void *text) {
    *static_cast<std::string *>(text) += "closed";
    rt_handle_fd(RT_READ, nullptr, fd, nullptr);
  };
  ASSERT_TRUE(rt_handle_fd(RT_READ, on_readable, reader.get(), &log));
  EXPECT_EQ(rt_dispatch(0), 0);
  close(ends[1]);
  EXPECT_EQ(rt_dispatch(-1), 1);
  EXPECT_EQ(rt_dispatch(0), 0);
  EXPECT_EQ(log, "early late closed");
}

TEST_F(Platform, AnotherThreadWakesTheEventLoop) {
  auto loop = std::async(std::launch::async, [] {
    while (rt_dispatch(-1) == 0) {
    }
  });
  ASSERT_NE(rt_sched([](void *) {}, nullptr, 0), nullptr);
  loop.get();
}

TEST_F(Platform, NoSystemErrorMapsToSuccess) {
  for (int error = -1; error < 200; ++error) EXPECT_NE(tbs_errno2status(error), TBS_ST_OK) << error;
  EXPECT_EQ(tbs_errno2status(ENOENT), TBS_ST_NO_FILE);
  EXPECT_STREQ(tbs_strerror(tbs_errno2status(ENOSPC)), "No space left on device");
}

TEST_F(Platform, PathThatDoesNotFitIsEmpty) {
  char path[TBS_PATH_SIZE];
  ks_hostdata_dir(path, "dir", "name");
  EXPECT_EQ(path, sandbox.path("data/dir/name"));
  tbs_product_log_dir(path, std::string(1100, 'x').c_str());
  EXPECT_STREQ(path, "");
}

TEST_F(Platform, NewFileIsNeverOneThatWasThere) {
  namespace fs = std::filesystem;
  const mode_t umask_before = umask(077);
  const std::string path = sandbox.path("host/file");
  const std::string victim = sandbox.write("victim", "precious");
  const auto write = [&] {
    return strutl_write_new("new", path.c_str(), nullptr, STRUTL_NEW_MODE, STRUTL_NEW_OWNER, STRUTL_NEW_GROUP);
  };
  const std::function<void()> links[] = {
      [&] { fs::create_symlink(victim, path); },
      [&] { fs::create_hard_link(victim, path); },
  };
  for (const auto &link : links) {
    fs::remove(path);
    link();
    EXPECT_EQ(write(), TBS_ST_OK);
    EXPECT_EQ(sandbox.read("victim"), "precious");
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::regular);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
    EXPECT_EQ(sandbox.read("host/file"), "new");
  }

  // A rename that fails takes nothing from what stands there and leaves nothing beside it.
  fs::remove(path);
  sandbox.write("host/file/inside", "kept");
  EXPECT_EQ(write(), tbs_errno2status(EISDIR));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(sandbox.read("host/file/inside"), "kept");
  EXPECT_THAT(sandbox.names("host"), ElementsAre("file"));
  umask(umask_before);
}

// A group that this process may not give a file.
gid_t foreign_group() {
  std::vector<gid_t> ours(static_cast<size_t>(getgroups(0, nullptr)));
  ours.resize(static_cast<size_t>(getgroups(static_cast<int>(ours.size()), ours.data())));
  ours.push_back(getegid());
  gid_t group = 0;
  while (std::ranges::find(ours, group) != ours.end()) ++group;
  return group;
}

TEST_F(Platform, NewFileTakesTheOwnerItMayGiveAndNeverAGroupItMayNot) {
  namespace fs = std::filesystem;
  for (const char *folder : {"open", "open/shut"}) fs::create_directory(sandbox.path(folder));
  fs::permissions(sandbox.path("open"), fs::perms::all);
  fs::permissions(sandbox.path("open/shut"), fs::perms(0333));
  const std::string path = sandbox.write("open/file", "old");

  // A privileged process gives the file away; another keeps it as its own, with the group and mode given.
  const uid_t other = geteuid() + 1;
  ASSERT_EQ(strutl_write_new("given", path.c_str(), nullptr, 0604, other, getegid()), TBS_ST_OK);
  struct stat made = {};
  ASSERT_EQ(stat(path.c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, geteuid() == 0 ? other : geteuid());
  EXPECT_EQ(made.st_gid, getegid());
  EXPECT_EQ(made.st_mode & ACCESSPERMS, 0604U);

  // The same in a process that may give nothing away, whether the tests run as root or not. There a group that is not
  // its own is refused, and so is a folder that it cannot open to sync.
  EXPECT_TRUE(in_child_process([&] {
    constexpr uid_t kNobody = 65534;
    if (chdir(sandbox.path("open").c_str()) != 0 ||
        (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)))
      return false;
    struct stat own = {};
    return strutl_write_new("own", "file", nullptr, 0644, geteuid() + 1, getegid()) == TBS_ST_OK &&
           stat("file", &own) == 0 && own.st_uid == geteuid() && own.st_gid == getegid() &&
           strutl_write_new("refused", "file", nullptr, 0644, STRUTL_NEW_OWNER, foreign_group()) ==
               tbs_errno2status(EPERM) &&
           errno == EPERM &&
           strutl_write_new("refused", "shut/file", nullptr, 0644, STRUTL_NEW_OWNER, STRUTL_NEW_GROUP) ==
               tbs_errno2status(EACCES) &&
           errno == EACCES;
  }));
  EXPECT_EQ(sandbox.read("open/file"), "own");
  EXPECT_THAT(sandbox.names("open"), ElementsAre("file", "shut"));
  fs::permissions(sandbox.path("open/shut"), fs::perms::owner_all);
  EXPECT_THAT(sandbox.names("open/shut"), IsEmpty());
}

TEST_F(Platform, NameOfAnyLengthIsRewrittenAndWhatDeadWritersLeftGoes) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string dead = std::to_string(ended);
  const std::string alive = std::to_string(getpid());
  struct stat pid_namespace = {};
  ASSERT_EQ(stat("/proc/self/ns/pid", &pid_namespace), 0);
  const std::string own = std::to_string(pid_namespace.st_ino) + ".";
  const std::string other = std::to_string(pid_namespace.st_ino + 1) + ".";
  const std::string file = "file";
  for (const std::string &left : {".new." + own + dead + ".0", ".old." + own + dead + ".7"})
    sandbox.write("host/" + left, "left");
  // A writer of another namespace may live under a number that is free in this one, and a name that says no namespace
  // may be anyone's: those stay, as do names of other shapes.
  std::vector<std::string> kept = {".new." + own + alive + ".0", ".new." + other + dead + ".0",
                                   ".old." + dead + ".7",        file + ".new." + dead + ".3",
                                   "notes.old." + dead + ".3",   file + ".new." + dead + ".3x",
                                   file + ".bak." + dead + ".1", ".new.x" + own + dead + ".1"};
  for (const std::string &name : kept) sandbox.write("host/" + name, "kept");
  EXPECT_EQ(strutl_rewrite("one", sandbox.path("host/" + file).c_str(), nullptr), TBS_ST_OK);
  kept.push_back(file);

  // A backup whose name would not fit is not kept, and does not fail the write.
  for (const size_t length : {size_t{250}, size_t{255}}) {
    const std::string name(length, 'n');
    const std::string path = sandbox.path("host/" + name);
    const std::string backup = path + ".old";
    EXPECT_EQ(strutl_rewrite("one", path.c_str(), backup.c_str()), TBS_ST_OK) << length;
    EXPECT_EQ(strutl_rewrite("two", path.c_str(), backup.c_str()), TBS_ST_OK) << length;
    EXPECT_EQ(sandbox.read("host/" + name), "two") << length;
    kept.push_back(name);
    if (name.size() + 4 <= NAME_MAX) {
      EXPECT_EQ(sandbox.read("host/" + name + ".old"), "one");
      kept.push_back(name + ".old");
    }
  }
  std::ranges::sort(kept);
  EXPECT_EQ(sandbox.names("host"), kept);
}

TEST_F(Platform, WriterThatCannotTellItsNamespaceTakesNoNameAway) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can hide the process file system from a process";
  if (!in_child_process(own_mounts)) GTEST_SKIP() << "no mount namespace of its own can be made here";
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  // Without the process file system, any other namespace could have made this name, for a writer that still lives.
  const std::string left = ".new.0." + std::to_string(ended) + ".0";
  sandbox.write("host/" + left, "left");
  EXPECT_TRUE(in_child_process([&] {
    return own_mounts() && mount("none", "/proc", "tmpfs", 0, nullptr) == 0 &&
           strutl_rewrite("one", sandbox.path("host/file").c_str(), nullptr) == TBS_ST_OK;
  }));
  EXPECT_THAT(sandbox.names("host"), ElementsAre(left, "file"));
}

TEST_F(Platform, BackupOfAFileThatTheWriterMayNotLinkIsAWholeCopy) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file that the writer neither owns nor may write";
  int protected_links = 0;
  std::ifstream("/proc/sys/fs/protected_hardlinks") >> protected_links;
  if (protected_links == 0) GTEST_SKIP() << "every writer may link every file here";
  namespace fs = std::filesystem;
  constexpr uid_t kNobody = 65534;
  fs::create_directory(sandbox.path("open"));
  fs::permissions(sandbox.path(""), fs::perms(0755));
  fs::permissions(sandbox.path("open"), fs::perms::all);
  const std::string path = sandbox.write("open/file", "old");
  ASSERT_EQ(chown(path.c_str(), 0, kNobody), 0);
  fs::permissions(path, fs::perms(0644));
  struct stat old = {};
  ASSERT_EQ(stat(path.c_str(), &old), 0);

  EXPECT_TRUE(in_child_process([&] {
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
           strutl_rewrite("new", path.c_str(), (path + ".old").c_str()) == TBS_ST_OK;
  }));
  EXPECT_EQ(sandbox.read("open/file"), "new");
  EXPECT_EQ(sandbox.read("open/file.old"), "old");
  struct stat copy = {};
  ASSERT_EQ(lstat(sandbox.path("open/file.old").c_str(), &copy), 0);
  EXPECT_NE(copy.st_ino, old.st_ino);
  EXPECT_EQ(copy.st_gid, kNobody);
  EXPECT_EQ(copy.st_mode & ACCESSPERMS, 0644U);
  EXPECT_THAT(sandbox.names("open"), ElementsAre("file", "file.old"));
}

TEST_F(Platform, OtherLoopbackAddressesAreOtherHosts) {
  for (const char *host : {"", "localhost", "testhost", "127.0.0.1", "::1"})
    EXPECT_TRUE(fileutl_is_localhost(host)) << host;
  for (const char *host : {"127.0.0.2", "test", "testhost2"}) EXPECT_FALSE(fileutl_is_localhost(host)) << host;
}

TEST_F(Platform, DatesAreLocalIsoWords) {
  setenv("TZ", "CET-1", 1);
  constexpr time_t kAfternoon = 1930829400;
  EXPECT_STREQ(date_fmt_token_date_time(kAfternoon), "2031-03-09T14:30:00+01:00");
  EXPECT_STREQ(date_fmt_token_date(kAfternoon), "2031-03-09");

  const std::pair<const char *, time_t> cases[] = {
      {"2031-03-09T14:30:00+01:00", kAfternoon},
      {"2031-03-09T10:00:00-03:30", kAfternoon},
      {"2031-03-09T13:30:00Z", kAfternoon},
      {"2031-03-09", kAfternoon - 52200},
      {"<now>", 1},
      {"2031-02-30", 0},
      {"2031-03-09T24:00:00Z", 0},
      {"2031-3-9", 0},
      {"2031-03-09x", 0},
      {"", 0},
  };
  for (const auto &[word, expected] : cases) {
    time_t time = 0;
    EXPECT_EQ(date_str_to_time(word, &time), expected != 0 ? TBS_ST_OK : TBS_ST_INVALID) << word;
    EXPECT_EQ(time, expected) << word;
  }
}

std::vector<std::string> split_command(const char *line) {
  uint32_t argc = 0;
  char **argv = nullptr;
  if (clp_parse_string(line, &argc, &argv) != TBS_ST_OK) return {"<refused>"};
  std::vector<std::string> split(argv, argv + argc);
  std::for_each(argv, argv + argc, stg_free);
  stg_free(argv);
  return split;
}

TEST_F(Platform, CommandLinesRoundTrip) {
  const char *argv[] = {"plain", "", "two words", "say \"hi\"", "it's", "back\\slash\\", "line\nbreak", "\\n"};
  char *line = nullptr;
  ASSERT_EQ(clp_argv_to_string(std::size(argv), const_cast<char **>(argv), &line), TBS_ST_OK);
  const Stored<char> owned(line);
  EXPECT_EQ(std::strchr(line, '\n'), nullptr);
  EXPECT_THAT(split_command(line), testing::ElementsAreArray(argv));

  EXPECT_THAT(split_command(R"( C:\new a\ b 'c "d'e )"), ElementsAre("C:\\new", "a b", "c \"de"));
  EXPECT_THAT(split_command("a \"open"), ElementsAre("<refused>"));
}

TEST_F(Platform, WireForms) {
  EXPECT_TRUE(has_wire_form(xdr_time_t, -60, {0xffffffc4}));
  EXPECT_EQ(*Decoded(xdr_time_t, {0xffffffc4}), -60);
  EXPECT_THAT(encode(xdr_time_t, time_t{1} << 31), IsEmpty());

  tbs_uuid_t uuid{};
  ASSERT_EQ(tbs_str_to_uuid("00112233-4455-6677-8899-AABBCCDDEEFF", &uuid), TBS_ST_OK);
  char uuid_text[TBS_UUID_STR_SIZE];
  EXPECT_STREQ(tbs_uuid_to_str(&uuid, uuid_text), "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_TRUE(has_wire_form(xdr_tbs_uuid_t, uuid, {0x00112233, 0x44556677, 0x8899aabb, 0xccddeeff}));

  EXPECT_TRUE(has_wire_form(xdr_ks_canon_pname_p_t, text("/a/bc"), {5, 0x2f612f62, 0x63000000}));
  EXPECT_TRUE(has_wire_form(xdr_ks_canon_pname_p_t, nullptr, {0}));
  EXPECT_FALSE(Decoded(xdr_ks_canon_pname_p_t, words(std::string(1024, 'x'))));

  EXPECT_TRUE(has_wire_form(xdr_sockaddr_in, make_address("10.1.2.3", 371).in4, {1, 371, 0x0a010203}));
  EXPECT_TRUE(has_wire_form(xdr_sockaddr_in, {}, {0, 0, 0}));
  EXPECT_TRUE(has_wire_form(xdr_ks_sockaddr_storage_t, make_address("10.1.2.3", 7), {1, 7, 0x0a010203, 0, 0, 0}));
  EXPECT_TRUE(has_wire_form(xdr_ks_sockaddr_storage_t, make_address("fe80::9", 7), {2, 7, 0xfe800000, 0, 0, 9}));
  EXPECT_FALSE(Decoded(xdr_sockaddr_in, {2, 7, 0}));
  EXPECT_FALSE(Decoded(xdr_ks_sockaddr_storage_t, {1, 65536, 0, 0, 0, 0}));
}

struct Strings {
  uint32_t count;
  char **items;
};

bool_t xdr_any_string(XDR *xdrs, char **item) { return xdr_ez_string8(xdrs, item, XDR_NO_LIMIT); }

bool_t xdr_strings(XDR *xdrs, Strings *strings) {
  return code_fields(xdrs, strings->count, ez_array(strings->items, strings->count, code_item<char *, xdr_any_string>));
}

TEST_F(Platform, DecodersTakeStorageOnlyAsDataArrives) {
  const std::string large(20001, 'x');
  char *items[] = {text("a"), nullptr, text(large.c_str()), text(""), text("e")};
  EXPECT_TRUE(has_wire_form(xdr_strings, {5, items}, words(5, 1, "a", 0, 1, large, 1, "", 1, "e")));
  EXPECT_FALSE(Decoded(xdr_strings, words(0x7fffffff, 1, "a")));
  EXPECT_FALSE(Decoded(xdr_strings, words(1, 1, 0xfffffff0, 0x41414141)));
}

clnt_stat call_null(CLIENT *client, rpcproc_t procedure) {
  kesp_null_req_t request{};
  kesp_null_reply_t reply{};
  return clnt_call(client, procedure, as_xdrproc(xdr_kesp_null_req_t), &request, as_xdrproc(xdr_kesp_null_reply_t),
                   &reply, (timeval{5, 0}));
}

TEST_F(Platform, DeadPeerFailsCallsAndLeavesSignalsAlone) {
  const auto pipe_disposition = [] {
    struct sigaction current = {};
    sigaction(SIGPIPE, nullptr, &current);
    return current.sa_handler;
  };
  const auto before = pipe_disposition();
  TestBroker &broker = start_broker();
  const Handle handle = acquire("alpha", KESP_PROTO_TCP);
  broker.die();
  for (int call = 0; call < 4; ++call) EXPECT_NE(call_null(kesp_get_rpc_clnt(handle.get()), 1), RPC_SUCCESS);

  sigset_t signals;
  pthread_sigmask(SIG_BLOCK, nullptr, &signals);
  EXPECT_FALSE(sigismember(&signals, SIGPIPE));
  EXPECT_EQ(pipe_disposition(), before);

  // A SIGPIPE that the program holds back for itself is not ours to take.
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_SETMASK, &signals, nullptr);
  std::raise(SIGPIPE);
  EXPECT_NE(call_null(kesp_get_rpc_clnt(handle.get()), 1), RPC_SUCCESS);
  sigpending(&signals);
  EXPECT_TRUE(sigismember(&signals, SIGPIPE));
}

TEST_F(Platform, UdpClientTakesTheLargestDatagram) {
  const std::string large(65000, 'x');
  start_broker().serve(99, words(1, large));
  const Handle handle = acquire();
  kesp_null_req_t request{};
  char *reply = nullptr;
  ASSERT_EQ(clnt_call(handle->cached->clnt, 99, as_xdrproc(xdr_kesp_null_req_t), &request, as_xdrproc(xdr_any_string),
                      &reply, handle->timeout),
            RPC_SUCCESS);
  EXPECT_EQ(Stored<char>(reply).get(), large);
}

}  // namespace
}  // namespace dorvik::test
