#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <type_traits>

#include "kesp_clnt.h"
#include "lib/kesp/wire.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"  // IWYU pragma: export
#include "tests/support/broker.h"
#include "tests/support/hooks.h"  // IWYU pragma: export
#include "tests/support/sandbox.h"
#include "tests/support/words.h"
#include "vnthread.h"

namespace dorvik::test {

using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

using Handle = std::unique_ptr<kesp_handle_t, ReleaseWith<kesp_free_handle>>;

// A sandbox whose log takes all messages. After the test no descriptor has been closed twice and the call lock is free.
class LibraryTest : public testing::Test {
 protected:
  LibraryTest();
  ~LibraryTest() override;

  // Starts a broker that lives until the test ends.
  TestBroker &start_broker(const std::string &numeric_host = "127.0.0.2");

  // Acquires a handle; failure fails the test.
  static Handle acquire(const char *host = "alpha", int32_t protocol = KESP_PROTO_UDP);

  // What has been printed since the last call.
  std::string messages();
  static void trace(int level, const char *subsystems = "");

  // The sockets that the process has open, apart from the brokers'.
  int open_sockets() const;

  Sandbox sandbox;

 private:
  std::list<TestBroker> brokers_;
  size_t messages_read_ = 0;
  int sockets_at_start_ = 0;
};

// Whether another thread could take a mutex now.
bool is_unlocked(vnthread_mutex_t &mutex);

// Runs `body` in a forked process, where process-wide state starts from this moment's. True when it returns true.
bool in_child_process(const std::function<bool()> &body, const std::function<void()> &meanwhile = {});

// Makes the calling process's mounts its own, so that what it mounts no other process sees. False where it may not,
// as for a user or within a chroot.
bool own_mounts();

// The record encodes to exactly `expected`, those words decode to an equal record, and every shorter prefix of them
// fails to decode. Under the sanitizers that also shows that a half-decoded record is released.
template <class T>
testing::AssertionResult has_wire_form(XdrRoutine<T> routine, const std::type_identity_t<T> &record,
                                       const Words &expected, const std::type_identity_t<T> &initial = {}) {
  const Words encoded = encode(routine, record);
  if (encoded != expected) return testing::AssertionFailure() << "encodes to " << testing::PrintToString(encoded);
  Decoded<T> decoded(routine, expected, initial);
  if (!decoded || encode(routine, *decoded) != expected) return testing::AssertionFailure() << "does not decode back";
  for (Words prefix = expected; !prefix.empty();) {
    prefix.pop_back();
    if (Decoded<T>(routine, prefix, initial))
      return testing::AssertionFailure() << "decodes from " << prefix.size() << " words";
  }
  return testing::AssertionSuccess();
}

}  // namespace dorvik::test
