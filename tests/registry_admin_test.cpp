/*
 * Checks the administrative calls of the registry client: choice of host, backup list, access
 * check, server type and hosts file. A test sets up its state with sandbox files and scripted
 * broker replies, makes the calls, and compares status, request bodies, file contents and message
 * text. Order matters inside a test, because scripted replies are used up in turn and messages()
 * hands over what has gathered since it was last read. The prompt and overlong password tests run
 * the check in a child process, since they replace its terminal or standard input.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <pty.h>
#include <string.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "registry.h"
#include "registry_clnt.h"
#include "registry_xdr.h"
#include "tbs_status.h"
#include "tests/support/fixture.h"
#include "tests/support/memory_registry.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/words.h"

namespace dorvik::test {
namespace {

constexpr char kHostsFile[] = "host/rgy_hosts.conf";
constexpr char kTypeFile[] = "host/rgy_svr.conf";
constexpr char kCannotDemote[] = "Error: Cannot demote MASTER registry server \"testhost\".\n";

using RegistryAdmin = RegistryTest;

// The host that a new entry names, or the status.
std::string host_of_new_entry(const char *host) {
  // The name is copied before the entry that holds it is deleted. A failure comes back as decimal
  // text, so one string comparison covers both outcomes.
  rgy_entry_t *entry = nullptr;
  if (const kesp_status_t status = rgy_create_entry(RGY_DB_REGIONS, host, &entry)) return std::to_string(status);
  std::string name = entry->host;
  rgy_delete_entry(&entry);
  return name;
}

TEST_F(RegistryAdmin, FailsOverToTheFirstBackupThatAnswers) {
  sandbox.write(kHostsFile, "127.0.0.9 beta:gamma;alpha\n");
  const TestRegistry gamma(start_broker("127.0.0.4"));
  EXPECT_EQ(host_of_new_entry(nullptr), "gamma");
  EXPECT_THAT(broker.requests(), IsEmpty());
  // A host that the caller names is not replaced by a backup: beta yields a status although gamma
  // would answer.
  EXPECT_EQ(host_of_new_entry("beta"), "1004");
  EXPECT_EQ(host_of_new_entry(std::string(64, 'h').c_str()), "1072");

  // gamma still runs, but the search stops at nowhere with a status instead of going on, unlike
  // the silent beta above, which was passed over.
  sandbox.write(kHostsFile, "127.0.0.9 nowhere:gamma\n");
  EXPECT_EQ(host_of_new_entry(nullptr), "1002");

  sandbox.write(kHostsFile, "127.0.0.9 beta\n");
  rgy_timestamp_t *stamp = nullptr;
  EXPECT_EQ(rgy_create_timestamp(RGY_DB_REGIONS, nullptr, &stamp), TBS_ST_FAILED);
  EXPECT_THAT(messages(), EndsWith("Error: Trouble contacting registry on host \"\": operation failed.\n"));
}

TEST_F(RegistryAdmin, BackupAndDatabaseList) {
  EXPECT_EQ(rgy_set_current_backup("beta"), TBS_ST_OK);
  char buffer[RGY_BACKUP_SIZE] = "";
  // The first slot brings its own buffer, and the second starts null and gets storage from the
  // call. That storage is passed in again below, where it has to take a list of RGY_MAX_HOST_LIST
  // characters.
  char *backups[] = {buffer, nullptr};
  for (char *&backup : backups) EXPECT_EQ(rgy_get_current_backup(&backup), TBS_ST_OK);
  const std::string longest(RGY_MAX_HOST_LIST, 'b');
  EXPECT_EQ(rgy_set_current_backup(longest.c_str()), TBS_ST_OK);
  EXPECT_EQ(rgy_get_current_backup(&backups[1]), TBS_ST_OK);
  EXPECT_EQ(words(buffer, Stored<char>(backups[1]).get()), words("beta", longest));

  const Words database = words(1, "db", Words(8), 2);
  // The reply holds one record more than dbs has room for. It has to fail as a whole, because
  // storing it would write past the array.
  Words too_many = ok_reply(0, RGY_MAX_DB_INFOS + 1);
  for (int i = 0; i <= RGY_MAX_DB_INFOS; ++i) too_many = words(too_many, database);
  broker.script(KESP_PROC_RGY_GET_DB_LIST, too_many);
  broker.script(KESP_PROC_RGY_GET_DB_LIST, ok_reply(0, 1, database));
  rgy_db_info_t dbs[RGY_MAX_DB_INFOS];
  int32_t count = 0;
  EXPECT_EQ(rgy_get_db_list(nullptr, 8, dbs, &count), TBS_ST_RPC_FAILED);
  ASSERT_EQ(rgy_get_db_list(nullptr, 8, dbs, &count), TBS_ST_OK);
  EXPECT_EQ(broker.last(KESP_PROC_RGY_GET_DB_LIST).body(), words(3, 8));
  EXPECT_EQ(words(count, Stored<char>(dbs[0].name).get(), dbs[0].last), words(1, "db", 2));

  // The call fails, but its request has reached the broker, so the encoding of the arguments can
  // still be checked.
  EXPECT_EQ(kesp_rgy_clnt_conf_change(acquire().get(), 1, 2, "x"), TBS_ST_RPC_FAILED);
  EXPECT_EQ(broker.last(KESP_PROC_RGY_CLNT_CONF).body(), words(1, 2, "x"));
}

TEST_F(RegistryAdmin, AccessCheckReportsRefusalsAndKeepsNoPassword) {
  const std::string denied = "Error: Access for privileged modification of the\nregistry was denied.\n";
  // The first two fields are the server's answer and the status the caller gets. They differ for
  // TBS_ST_EXISTS, which is reported as trouble with the host and turned into TBS_ST_FAILED.
  const struct {
    kesp_status_t answer, status;
    std::string message;
  } cases[] = {
      {TBS_ST_OK, TBS_ST_OK, ""},
      {TBS_ST_NO_ACCESS, TBS_ST_NO_ACCESS, denied},
      {TBS_ST_NOT_FOUND, TBS_ST_NOT_FOUND, denied + "The registry does not have a configured password.\n"},
      {TBS_ST_EXISTS, TBS_ST_FAILED,
       "Error: Trouble contacting registry on host \"alpha\": already exists.\n" + denied},
  };
  char password[RGY_PASSWORD_SIZE] = "sesame";
  // Tracing is on while the messages are compared exactly, so a trace line that showed the
  // password would fail the test.
  trace(5, "registry");
  for (const auto &expected : cases) {
    broker.script(KESP_PROC_RGY_CHK_ACCESS, refusal(expected.answer));
    EXPECT_EQ(rgy_chk_tag_priv(nullptr, password), expected.status);
    EXPECT_EQ(messages(), expected.message);
  }
  EXPECT_EQ(broker.last(KESP_PROC_RGY_CHK_ACCESS).body(), words(RGY_DB_KELB_TAG, 3, geteuid(), "sesame"));

  // The handle leads to the cached client for alpha. Its whole allocated block is searched, since
  // a copy of the password could remain beyond the part in use.
  kesp_handle_t *handle = nullptr;
  ASSERT_EQ(kesp_get_handle_prim("alpha", KESP_CRED_CALLER, &handle), TBS_ST_OK);
  void *client_buffers = Handle(handle)->cached->clnt->cl_private;
  EXPECT_EQ(memmem(client_buffers, malloc_usable_size(client_buffers), "sesame", 6), nullptr);
}

// Runs the check in a process with a terminal, types at its prompt, and returns all that the terminal showed.
std::string type_at_prompt(const std::string &keys, kesp_status_t expected) {
  int master = -1;
  int slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const Descriptor terminal(master);
  // Deferred means that nothing runs until wait() is called, which happens after the child has
  // been started. No second thread exists at that moment.
  auto shown = std::async(std::launch::deferred, [&] {
    std::string screen;
    // Reading goes byte by byte so that the prompt is noticed as soon as it is complete. The loop
    // ends when read fails, once no process holds the slave side open.
    for (char c = 0; read(master, &c, 1) == 1;) {
      screen += c;
      // Keys are typed after the prompt has appeared, because earlier ones could be echoed before
      // the check turns echo off.
      if (screen.ends_with(": ") && write(master, keys.data(), keys.size()) < 0) break;
    }
    return screen;
  });
  const auto check = [&] {
    // An empty password makes the check ask for one. login_tty first makes the slave the
    // controlling terminal and the standard streams of the child.
    char password[RGY_PASSWORD_SIZE] = "";
    return login_tty(slave) == 0 && rgy_chk_tag_priv(nullptr, password) == expected;
  };
  EXPECT_TRUE(in_child_process(check, [&] {
    // The parent has to give up its own copy of the slave. Otherwise the terminal would stay open
    // after the child ends and the read loop would wait forever.
    close(slave);
    shown.wait();
  }));
  return shown.get();
}

TEST_F(RegistryAdmin, PromptDoesNotEcho) {
  broker.serve(KESP_PROC_RGY_CHK_ACCESS, ok_reply());
  // The character \003 is the terminal's interrupt key. The process has to live through it, finish
  // the line on the screen and return a failure.
  EXPECT_EQ(type_at_prompt("ses\003", TBS_ST_FAILED), "Registry password: \r\n");
  type_at_prompt(std::string(5000, 'p') + "\n", TBS_ST_FAILED);
  EXPECT_THAT(broker.requests(), IsEmpty());
  EXPECT_EQ(type_at_prompt("sesame\n", TBS_ST_OK), "Registry password: \r\n");
  EXPECT_EQ(broker.last(KESP_PROC_RGY_CHK_ACCESS).body(), words(RGY_DB_KELB_TAG, 3, geteuid(), "sesame"));
}

TEST_F(RegistryAdmin, OverlongPasswordIsRefused) {
  // RGY_PASSWORD_SIZE characters are one too many, as the terminator needs a place in the array as
  // well.
  const std::string input = sandbox.write("input", std::string(RGY_PASSWORD_SIZE, 'p') + "\n");
  EXPECT_TRUE(in_child_process([&] {
    char password[RGY_PASSWORD_SIZE] = "";
    // setsid detaches the child from its terminal, so the password has to come from standard
    // input, here the file. The array must be empty after the refusal.
    return setsid() > 0 && std::freopen(input.c_str(), "r", stdin) != nullptr &&
           rgy_chk_tag_priv(nullptr, password) == TBS_ST_FAILED && is_empty(password);
  }));
  EXPECT_THAT(broker.requests(), IsEmpty());
}

TEST_F(RegistryAdmin, ServerTypeFile) {
  EXPECT_EQ(rgy_get_svr_type(), RGY_SVR_NONE);
  EXPECT_EQ(rgy_change_server_type(RGY_SVR_BACKUP), TBS_ST_OK);
  EXPECT_EQ(sandbox.read(kTypeFile), "backup");
  EXPECT_EQ(rgy_change_server_type(RGY_SVR_MASTER), TBS_ST_FAILED);
  EXPECT_EQ(rgy_change_server_type(RGY_SVR_NONE), TBS_ST_FAILED);
  EXPECT_EQ(rgy_set_svr_type(9), TBS_ST_NOT_FOUND);
  EXPECT_EQ(messages(),
            "Registry server type is \"backup\".\nError: \"testhost\" is not a STANDBY registry server.\n"
            "Error: Unrecognized registry server type.\n");

  // The leading blank is skipped and the word is cut to 31 characters, the 6 of Master and 25 of
  // the 40 that follow. The result matches no known type.
  const std::string path = sandbox.write(kTypeFile, " Master" + std::string(40, 'x'));
  EXPECT_EQ(rgy_get_svr_type(), RGY_SVR_NONE);
  EXPECT_EQ(Stored<char>(rgy_get_svr_type_str()).get(), "Master" + std::string(25, 'x'));

  std::filesystem::remove(path);
  // A directory in place of the file makes reading and writing fail even for a privileged user, to
  // whom file permissions might not apply.
  std::filesystem::create_directory(path);
  EXPECT_EQ(rgy_change_server_type(RGY_SVR_SLAVE), tbs_errno2status(EISDIR));
  const std::string invalid = "Error: Invalid registry config file format \"" + path + "\".\n";
  EXPECT_EQ(messages(), "Error: Trouble loading registry server config file, \"" + path + "\".\n" + invalid + invalid);
}

TEST_F(RegistryAdmin, DemotionUndoesAPromotion) {
  sandbox.write(kHostsFile, "alpha\nbeta\n");
  sandbox.write(kTypeFile, "standby");
  TestBroker &local = start_broker("127.0.0.1");
  // A local server that refuses to start the service ends the promotion, and its status reaches
  // the caller unchanged.
  local.script(KESP_PROC_RGY_SVR_CONF, refusal(TBS_ST_NO_ACCESS));
  EXPECT_EQ(rgy_change_server_type(RGY_SVR_MASTER), TBS_ST_NO_ACCESS);
  EXPECT_EQ(messages(), "Error: Unable to start registry service on host \"testhost\": access denied.\n");

  local.script(KESP_PROC_RGY_SVR_CONF, ok_reply());
  EXPECT_EQ(rgy_change_server_type(RGY_SVR_MASTER), TBS_ST_OK);
  EXPECT_EQ(local.last(KESP_PROC_RGY_SVR_CONF).body(), words(3, 12, ""));
  // Promotion replaces the first line, the registry host, and leaves the backup line as it was.
  EXPECT_EQ(sandbox.read(kHostsFile), "testhost\nbeta\n");

  // The promoted server records its own type.
  sandbox.write(kTypeFile, "master");
  // Demotion succeeds although the server refuses the request, and the hosts file gets its former
  // first line back.
  local.script(KESP_PROC_RGY_SVR_CONF, refusal(TBS_ST_FAILED));
  EXPECT_EQ(rgy_change_server_type(RGY_SVR_SLAVE), TBS_ST_OK);
  EXPECT_EQ(local.last(KESP_PROC_RGY_SVR_CONF).body(), words(3, 13, ""));
  EXPECT_EQ(sandbox.read(kHostsFile), "alpha\nbeta\n");
  EXPECT_EQ(messages(), "Registry server type is \"master\".\nRegistry server type is \"slave\".\n");

  // The demotion above has used up the record of the promotion. With the type set to master again
  // there is nothing to return to, so the call fails.
  sandbox.write(kTypeFile, "master");
  EXPECT_EQ(rgy_change_server_type(RGY_SVR_SLAVE), TBS_ST_FAILED);
  EXPECT_EQ(messages(), std::string(kCannotDemote) +
                            "Error: The registry server was not promoted from a STANDBY server.\n" + kCannotDemote);

  // Writing a file below this name turns it into a directory that is not empty, so it cannot serve
  // as the saved hosts file.
  sandbox.write("host/rgy_hosts.conf.old/not_a_file", "");
  EXPECT_EQ(rgy_change_server_type(RGY_SVR_SLAVE), TBS_ST_FAILED);
  EXPECT_THAT(messages(), HasSubstr(std::string(kCannotDemote) + "Error: Unrecoverable error has occurred."));
}

TEST_F(RegistryAdmin, HostsFileLinesAreReplacedOneAtATime) {
  std::filesystem::remove(sandbox.path(kHostsFile));
  // Backups without a registry host would be read back as the registry host.
  EXPECT_EQ(rgy_clnt_conf_change(RGY_CONF_SET_BACKUPS, "b1:b2"), TBS_ST_FAILED);
  EXPECT_EQ(messages(), "Error: Bad registry configuration request with \"b1:b2\".\n");
  EXPECT_EQ(sandbox.read(kHostsFile), "<missing>");
  // Setting the registry host creates the missing file, after which the backups have a first line
  // to follow. The two refused requests after them leave both lines alone.
  EXPECT_EQ(rgy_clnt_conf_change(RGY_CONF_SET_MASTER, "beta"), TBS_ST_OK);
  EXPECT_EQ(rgy_clnt_conf_change(RGY_CONF_SET_BACKUPS, "a:b"), TBS_ST_OK);
  EXPECT_EQ(rgy_clnt_conf_change(RGY_CONF_SET_BACKUPS, std::string(64, 'b').c_str()), TBS_ST_FAILED);
  EXPECT_EQ(rgy_clnt_conf_change(RGY_CONF_PROMOTE, nullptr), TBS_ST_FAILED);
  EXPECT_THAT(messages(), EndsWith("bbb\".\nError: Bad registry configuration request with \"\".\n"));
  EXPECT_EQ(sandbox.read(kHostsFile), "beta\na:b\n");

  // The 70 characters stand where the backups belong. Replacing the host would have to keep them,
  // so it fails, while replacing the backups drops them and succeeds.
  sandbox.write(kHostsFile, "alpha " + std::string(70, 'b'));
  EXPECT_EQ(rgy_clnt_conf_change(RGY_CONF_SET_MASTER, "beta"), TBS_ST_FAILED);
  EXPECT_EQ(rgy_clnt_conf_change(RGY_CONF_SET_BACKUPS, "beta"), TBS_ST_OK);
  EXPECT_EQ(sandbox.read(kHostsFile), "alpha\nbeta\n");
  EXPECT_EQ(rgy_clnt_conf_change(RGY_CONF_SET_MASTER, ""), TBS_ST_FAILED);
  EXPECT_EQ(sandbox.read(kHostsFile), "alpha\nbeta\n");
}

}  // namespace
}  // namespace dorvik::test
