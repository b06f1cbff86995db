// The pages' Content-Security-Policy: the inline scripts a page ships are allowed by their hash,
// nothing else inline, and connections go to the program itself and the configured origins only.
#include <gtest/gtest.h>

#include "framework/page_policy.h"

namespace nibblet::framework {
namespace {

// echo -n "<text>" | openssl dgst -sha256 -binary | base64
constexpr const char* kHashOfAlert =
    "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='";  // alert(1)
constexpr const char* kHashOfEmpty = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";  // ""

TEST(PagePolicy, HashesOnlyInlineScriptsInDocumentOrder) {
  struct Case {
    const char* html;
    std::vector<std::string> hashes;
  };
  const Case cases[] = {
      {"<script>alert(1)</script>", {kHashOfAlert}},
      {"<SCRIPT type=\"text/javascript\">alert(1)</Script>", {kHashOfAlert}},
      {"<script type=\"module\" "
       "src=\"main.js\"></script><script>alert(1)</script><script></script>",
       {kHashOfAlert, kHashOfEmpty}},
      {"<script\nsrc='a.js'>alert(1)</script>", {}},
      {"<scripts>alert(1)</scripts><noscript>x</noscript>", {}},
      {"<script data-src=\"x\">alert(1)</script>", {kHashOfAlert}},
      {"<script>alert(1)", {}},
      {"no scripts at all", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(inline_script_hashes(c.html), c.hashes) << c.html;
}

TEST(PagePolicy, ScriptsFromTheProgramConnectionsToTheConfiguredOrigins) {
  EXPECT_EQ(content_security_policy("<script>alert(1)</script>", ""),
            std::string("default-src nibblet:; script-src nibblet: ") + kHashOfAlert +
                "; style-src nibblet: 'unsafe-inline'; connect-src nibblet:; object-src 'none'; "
                "base-uri 'none'");
  EXPECT_EQ(content_security_policy("", "https://a.example https://b.example:8443"),
            "default-src nibblet:; script-src nibblet:; style-src nibblet: 'unsafe-inline'; "
            "connect-src nibblet: https://a.example https://b.example:8443; object-src 'none'; "
            "base-uri 'none'");
}

}  // namespace
}  // namespace nibblet::framework
