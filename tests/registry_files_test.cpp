#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <utility>

#include "credutl.h"
#include "kesp_base.h"
#include "kesp_knob.h"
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

TEST_F(RegistryFiles, RewriteKeepsThePreviousFileAndRefusesWhatWouldNotReadBack) {
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "alpha", ""), TBS_ST_OK);
  EXPECT_EQ(sandbox.read("host/rgy_hosts.conf.old"), "<missing>");
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "beta", "gamma"), TBS_ST_OK);

  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "two words", ""), TBS_ST_FAILED);
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "a", std::string(64, 'b').c_str()), TBS_ST_FAILED);
  EXPECT_EQ(registry_prop_set_region_names_local(0, 0, std::string(33, 'r').c_str(), ""), TBS_ST_FAILED);
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "", "b1:b2"), TBS_ST_FAILED);
  EXPECT_EQ(registry_prop_set_region_names_local(0, 0, nullptr, "east"), TBS_ST_FAILED);
  sandbox.write("host/rgy_hosts.conf.new/in_the_way", "");
  EXPECT_EQ(registry_prop_set_hostnames_local(0, 0, "delta", ""), TBS_ST_FAILED);

  EXPECT_EQ(sandbox.read("host/rgy_hosts.conf"), "beta\ngamma\n");
  EXPECT_EQ(sandbox.read("host/rgy_hosts.conf.old"), "alpha\n\n");
}

TEST_F(RegistryFiles, EveryRewriteMakesItsNewFileAfreshAndLeavesNoneWhenItFails) {
  namespace fs = std::filesystem;
  struct Writer {
    std::string file;
    std::string fresh;
    std::function<kesp_status_t()> write;
    std::string text;
  };
  const Writer writers[] = {
      {"host/rgy_hosts.conf", "host/rgy_hosts.conf.new",
       [] { return registry_prop_set_hostnames_local(0, 0, "alpha", "beta"); }, "alpha\nbeta\n"},
      {"host/rgy_region.conf", "host/rgy_region.conf.new",
       [] { return registry_prop_set_region_names_local(0, 0, "east", ""); }, "east\n\n"},
      {"host/server_group_lifetime", "host/server_group_lifetime.new." + std::to_string(getpid()),
       [] { return kesp_knoblet_set_integer(KESP_KNOB_SERVER_GROUP_LIFETIME, knoblet_host, nullptr, 120); }, "120\n"},
  };
  const mode_t umask_before = umask(027);
  const std::string victim = sandbox.write("victim", "precious");
  const std::function<void(const fs::path &, const fs::path &)> links[] = {
      [](const fs::path &to, const fs::path &at) { fs::create_symlink(to, at); },
      [](const fs::path &to, const fs::path &at) { fs::create_hard_link(to, at); },
  };
  for (const Writer &writer : writers) {
    // A link left at the new file's name, to a file that no write of the library's may reach.
    for (const auto &link : links) {
      for (const std::string &file : {writer.file, writer.fresh}) fs::remove(sandbox.path(file));
      link(victim, sandbox.path(writer.fresh));
      EXPECT_EQ(writer.write(), TBS_ST_OK) << writer.file;
      EXPECT_EQ(sandbox.read("victim"), "precious") << writer.file;
      EXPECT_EQ(sandbox.read(writer.file), writer.text);
      const fs::file_status live = fs::symlink_status(sandbox.path(writer.file));
      EXPECT_EQ(live.type(), fs::file_type::regular) << writer.file;
      EXPECT_EQ(live.permissions(), fs::perms(0640)) << writer.file;
      EXPECT_FALSE(fs::exists(fs::symlink_status(sandbox.path(writer.fresh)))) << writer.file;
    }

    // A write that the disk refuses part-way keeps the live file whole and leaves no new file behind.
    fs::remove(sandbox.path(writer.file));
    sandbox.write(writer.file, "kept\n");
    EXPECT_TRUE(in_child_process([&] {
      const rlimit tiny{2, 2};
      std::signal(SIGXFSZ, SIG_IGN);
      return setrlimit(RLIMIT_FSIZE, &tiny) == 0 && writer.write() != TBS_ST_OK;
    })) << writer.file;
    EXPECT_EQ(sandbox.read(writer.file), "kept\n");
    for (const fs::directory_entry &entry : fs::directory_iterator(sandbox.path("host")))
      EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".new"))) << writer.file;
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
