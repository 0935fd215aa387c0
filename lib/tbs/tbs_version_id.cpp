#include "tbs_version_id.h"

#include <string_view>

#include "imsg.h"

namespace {

constexpr char kLibraryName[] = "libdorvikxdr";
constexpr int kNameColumns = 33;

static_assert(kNameColumns + sizeof(" " DORVIK_VERSION " \"" DORVIK_BUILD_TAG "\" (" DORVIK_BUILD_DATE ")\n") <=
                  LIBDORVIKXDR_VERID_SIZE,
              "the build tag is too long");

constexpr const char *kNotice[] = {
    "|------------------------------------------------------------------------",
    "| libdorvikxdr                                                          |",
    "|                                                                       |",
    "| This library is the work of its authors, who hold the rights to it.   |",
    "|                                                                       |",
    "| Use, copying and distribution are subject to the terms under which    |",
    "| you received it. This notice grants no further rights.                |",
    "|                                                                       |",
    "------------------------------------------------------------------------|",
    nullptr,
};

// `output` is imsg_print or imsg_sprintf; `destination` is the severity or the buffer that it takes first.
template <class Output, class Destination>
void write_verid(Output output, Destination destination) {
  if (std::string_view(DORVIK_BUILD_TAG).empty()) {
    output(destination, "%-*s %s (%s)\n", IMSG_LITERAL, kNameColumns, kLibraryName, DORVIK_VERSION, DORVIK_BUILD_DATE);
  } else {
    output(destination, "%-*s %s \"%s\" (%s)\n", IMSG_LITERAL, kNameColumns, kLibraryName, DORVIK_VERSION,
           DORVIK_BUILD_TAG, DORVIK_BUILD_DATE);
  }
}

}  // namespace

void libdorvikxdr_print_verid() { write_verid(imsg_print, IMSG_INFO); }

void libdorvikxdr_sprintf_verid(char buffer[LIBDORVIKXDR_VERID_SIZE]) {
  if (buffer != nullptr) write_verid(imsg_sprintf, buffer);
}

const char *const *libdorvikxdr_copyright_array() { return kNotice; }
