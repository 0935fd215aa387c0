#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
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
  char master[100] = "";
  char backups[100] = "";
  size_t lengths[2] = {};
  const kesp_status_t status = registry_prop_get_hostnames_local(size, size, &lengths[0], &lengths[1], master, backups);
  if (status != TBS_ST_OK) return std::to_string(status) + master + backups;
  EXPECT_THAT(lengths, ElementsAre(std::strlen(master) + 1, std::strlen(backups) + 1));
  return std::string(master) + "|" + backups;
}

std::string default_host() {
  char *host = nullptr;
  const kesp_status_t status = rgy_get_server_host(0, 0, &host);
  return status == TBS_ST_OK ? Stored<char>(host).get() : std::to_string(status);
}

std::string default_region(size_t size = 100) {
  char region[100] = "";
  const kesp_status_t status = rgy_fetch_default_region(size, region);
  return status == TBS_ST_OK ? region : std::to_string(status);
}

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
  EXPECT_EQ(host_names(), "1001");
  for (const auto &[contents, expected] : cases) {
    sandbox.write("host/rgy_hosts.conf", contents);
    EXPECT_EQ(host_names(), expected);
  }
  sandbox.write("host/rgy_hosts.conf", "abc defg");
  EXPECT_EQ(host_names(4), "1001");
}

// Makes every write of more than two bytes fail, in this process, with an error rather than a signal.
bool refuses_to_grow_files() {
  const rlimit tiny{2, 2};
  std::signal(SIGXFSZ, SIG_IGN);
  return setrlimit(RLIMIT_FSIZE, &tiny) == 0;
}

TEST_F(RegistryFiles, RewriteKeepsThePreviousFileAndRefusesWhatWouldNotReadBack) {
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "alpha", ""), TBS_ST_OK);
  EXPECT_EQ(sandbox.read("host/rgy_hosts.conf.old"), "<missing>");
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "beta", "gamma"), TBS_ST_OK);

  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "two words", ""), TBS_ST_FAILED);
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "a", std::string(64, 'b').c_str()), TBS_ST_FAILED);
  EXPECT_EQ(registry_prop_set_region_names_local(0, 0, std::string(33, 'r').c_str(), ""), TBS_ST_FAILED);
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "", "b1:b2"), TBS_ST_FAILED);
  EXPECT_EQ(registry_prop_set_region_names_local(0, 0, nullptr, "east"), TBS_ST_FAILED);
  EXPECT_TRUE(in_child_process(
      [] { return refuses_to_grow_files() && registry_prop_set_hostnames_local(0, 0, "delta", "") == TBS_ST_FAILED; }));

  EXPECT_EQ(sandbox.read("host/rgy_hosts.conf"), "beta\ngamma\n");
  EXPECT_EQ(sandbox.read("host/rgy_hosts.conf.old"), "alpha\n\n");
}

TEST_F(RegistryFiles, EveryRewriteReplacesLinksAndLeavesNothingWhenItFails) {
  namespace fs = std::filesystem;
  // The registry's own files take the umask's mode; the others keep that of the file they replace.
  const struct {
    std::string file;
    std::function<kesp_status_t()> write;
    fs::perms mode;
  } writers[] = {
      {"host/rgy_hosts.conf", [] { return registry_prop_set_hostnames_local(0, 0, "alpha", "beta"); }, fs::perms(0600)},
      {"host/rgy_region.conf", [] { return registry_prop_set_region_names_local(0, 0, "east", ""); }, fs::perms(0600)},
      {"host/server_group_lifetime",
       [] { return kesp_knoblet_set_integer(KESP_KNOB_SERVER_GROUP_LIFETIME, knoblet_host, nullptr, 120); },
       fs::perms(0640)},
      {"host/rgy_svr.conf", [] { return rgy_set_svr_type(RGY_SVR_SLAVE); }, fs::perms(0640)},
  };
  const std::string victim = sandbox.write("victim", "precious");
  fs::permissions(victim, fs::perms(0640));
  const mode_t umask_before = umask(077);
  const std::function<void(const fs::path &, const fs::path &)> links[] = {
      [](const fs::path &to, const fs::path &at) { fs::create_symlink(to, at); },
      [](const fs::path &to, const fs::path &at) { fs::create_hard_link(to, at); },
  };
  for (const auto &[file, write, mode] : writers) {
    // A link at the file's name, to a file that no write of the library's may reach.
    for (const auto &link : links) {
      fs::remove(sandbox.path(file));
      link(victim, sandbox.path(file));
      EXPECT_EQ(write(), TBS_ST_OK) << file;
      EXPECT_EQ(sandbox.read("victim"), "precious") << file;
      const fs::file_status live = fs::symlink_status(sandbox.path(file));
      EXPECT_EQ(live.type(), fs::file_type::regular) << file;
      EXPECT_EQ(live.permissions(), mode) << file;
    }

    // A write that the disk refuses part-way keeps the old file whole and leaves nothing beside it.
    const std::string written = sandbox.read(file);
    const std::vector<std::string> before = sandbox.names("host");
    EXPECT_TRUE(in_child_process([&] { return refuses_to_grow_files() && write() != TBS_ST_OK; })) << file;
    EXPECT_EQ(sandbox.read(file), written);
    EXPECT_EQ(sandbox.names("host"), before) << file;
  }
  umask(umask_before);
}

TEST_F(RegistryFiles, ThreadsThatRewriteNeverShowAHalfFile) {
  const auto rewrite = [](const char *name) {
    for (int round = 0; round < 20; ++round) {
      EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, name, name), TBS_ST_OK);
      EXPECT_THAT(host_names(), testing::AnyOf("a|a", "longer|longer"));
    }
  };
  const auto other = std::async(std::launch::async, rewrite, "longer");
  rewrite("a");
}

TEST_F(RegistryFiles, ProcessesThatRewriteNeverShowAnEmptyFileNorLeaveOne) {
  ASSERT_EQ(registry_prop_set_hostnames_local(0, 0, "parent", "parent"), TBS_ST_OK);
  const auto rewrite = [](const char *name) {
    int failed = 0;
    for (int round = 0; round < 400; ++round)
      failed += registry_prop_set_hostnames_local(0, 0, name, name) != TBS_ST_OK;
    return failed;
  };
  std::atomic<bool> writing = true;
  int torn = 0;
  // The reader starts after the fork, so that the child holds none of the locks that it takes.
  const auto read_while_writing = [&] {
    for (; writing; ++torn) {
      const std::string seen = host_names();
      if (seen == "parent|parent" || seen == "child|child") --torn;
    }
  };
  EXPECT_TRUE(in_child_process([&] { return rewrite("child") == 0; },
                               [&] {
                                 auto reader = std::async(std::launch::async, read_while_writing);
                                 EXPECT_EQ(rewrite("parent"), 0);
                                 writing = false;
                                 reader.get();
                               }));
  EXPECT_EQ(torn, 0);
  EXPECT_THAT(sandbox.names("host"), ElementsAre("rgy_hosts.conf", "rgy_hosts.conf.old"));
}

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
  EXPECT_EQ(default_region(), "1001");
  ASSERT_EQ(registry_prop_set_region_names_local(0, 0, "east", "west"), TBS_ST_OK);
  EXPECT_EQ(rgy_set_process_default_region(std::string(33, 'r').c_str()), TBS_ST_FAILED);
  EXPECT_EQ(default_region(), "mine");
  EXPECT_EQ(rgy_set_process_default_region(""), TBS_ST_OK);
  EXPECT_EQ(default_region(), "east");
  EXPECT_EQ(default_region(4), "1072");

  with_each_allocation_failing([] { rgy_set_process_default_region("new"); },
                               [&](bool failed) {
                                 EXPECT_EQ(default_region(), failed ? "east" : "new");
                                 EXPECT_EQ(messages().empty(), !failed);
                               });
}

TEST_F(RegistryFiles, UserRegionMapServesTheWebInterface) {
  credutl_sid_credentials_t ids{};
  credutl_get_sid_credentials(&ids);
  credutl_string_credentials_t me{};
  ASSERT_EQ(credutl_sid_credentials_to_string_credentials(&ids, &me), TBS_ST_OK);
  const std::string user = me.user;
  const std::string group = std::string("group:") + me.group;

  sandbox.write("host/rgy_region.conf", "file");
  setenv("VNWEB_USER_REGION_MAPFILE", sandbox.path("map").c_str(), 1);
  EXPECT_EQ(default_region(), "file");
  setenv("NORVANE_WEB_GUI", "1", 1);
  EXPECT_EQ(default_region(), "1001");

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
  for (const auto &[map, expected] : cases) {
    sandbox.write("map", map);
    EXPECT_EQ(default_region(), expected) << map;
  }
}

}  // namespace
}  // namespace dorvik::test
