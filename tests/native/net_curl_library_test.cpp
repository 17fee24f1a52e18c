// libcurl is opened on the first request: a library that cannot be opened, or is not
// libcurl, gives an error value saying so instead of a crash.
#include <gtest/gtest.h>

#include <string>

#include "net/curl_library.h"

namespace qm::net {
namespace {

TEST(CurlLibrary, ALibraryThatIsNotThereOrNotLibcurlIsAnError) {
  struct Case {
    const char* file;
    std::string text;  // a part of the error
  };
  const Case cases[] = {
      {"libqm-no-such-library.so.4", "cannot load libcurl: libqm-no-such-library.so.4"},
      {"libc.so.6", "cannot load libcurl: libc.so.6 has no curl_global_init"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto loaded = load_curl_library(c.file);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find(c.text), std::string::npos) << loaded.error();
  }
}

}  // namespace
}  // namespace qm::net
