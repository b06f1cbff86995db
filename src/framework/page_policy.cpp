/*
 * Builds the Content-Security-Policy text for a page from a plain case-insensitive scan of its
 * HTML, not an HTML parser. inline_script_hashes finds each "<script" start tag, skips those whose
 * attributes name a source, and hashes the text up to the next "</script". content_security_policy
 * adds those hashes to the script sources. embedded_connect_sources reads the build's origin list
 * from the embedded resources once and keeps it for the program's life.
 */
#include "framework/page_policy.h"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <cctype>

#include "framework/runtime.h"

namespace nibblet::framework {
namespace {

// Finds `needle` in `text` from `from` on, ignoring ASCII case.
size_t find_ignoring_case(std::string_view text, std::string_view needle, size_t from) {
  // Only the text is lowered, so every needle must already be in lower case.
  const auto lower = [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  // A needle longer than the rest of the text leaves the loop unrun and gives npos.
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < needle.size() && lower(text[i + j]) == needle[j]) ++j;
    if (j == needle.size()) return i;
  }
  return std::string_view::npos;
}

bool names_a_source(std::string_view tag_attributes) {
  for (size_t at = find_ignoring_case(tag_attributes, "src", 0); at != std::string_view::npos;
       at = find_ignoring_case(tag_attributes, "src", at + 1)) {
    // "src" counts only at the start of a word and before an optional run of blanks and '=':
    // "data-src=" and "srcset=" do not name a source.
    const bool starts_word =
        at == 0 || std::isspace(static_cast<unsigned char>(tag_attributes[at - 1]));
    size_t after = at + 3;
    while (after < tag_attributes.size() &&
           std::isspace(static_cast<unsigned char>(tag_attributes[after])))
      ++after;
    if (starts_word && after < tag_attributes.size() && tag_attributes[after] == '=') return true;
  }
  return false;
}

std::string sha256_source(std::string_view script) {
  g_autoptr(GChecksum) checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()),
                    static_cast<gssize>(script.size()));
  // A SHA-256 digest is 32 bytes, and length goes in as the buffer's size.
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_autofree gchar* encoded = g_base64_encode(digest, length);
  return std::string("'sha256-") + encoded + "'";
}

}  // namespace

std::vector<std::string> inline_script_hashes(std::string_view html) {
  std::vector<std::string> hashes;
  size_t at = 0;
  while ((at = find_ignoring_case(html, "<script", at)) != std::string_view::npos) {
    // 7 is the length of "<script". The next character must be '>' or a blank, so "<scripts" is
    // passed over.
    const size_t name_end = at + 7;
    const bool whole_name =
        name_end < html.size() &&
        (html[name_end] == '>' || std::isspace(static_cast<unsigned char>(html[name_end])));
    const size_t tag_end = html.find('>', name_end);
    if (!whole_name || tag_end == std::string_view::npos) {
      at = name_end;
      continue;
    }
    const size_t close = find_ignoring_case(html, "</script", tag_end + 1);
    // An unclosed script ends the scan: it and anything after it get no hash.
    if (close == std::string_view::npos) break;
    if (!names_a_source(html.substr(name_end, tag_end - name_end))) {
      // The hash covers exactly the bytes between the tag's '>' and "</script", blanks included.
      hashes.push_back(sha256_source(html.substr(tag_end + 1, close - tag_end - 1)));
    }
    // 8 is the length of "</script".
    at = close + 8;
  }
  return hashes;
}

std::string content_security_policy(std::string_view html, std::string_view connect_sources) {
  const std::string own = std::string(kPageScheme) + ":";
  std::string scripts = own;
  for (const std::string& hash : inline_script_hashes(html)) scripts += " " + hash;
  std::string connect = own;
  // With no outside origins, connect-src is the program's own scheme alone.
  if (!connect_sources.empty()) connect += " " + std::string(connect_sources);
  return "default-src " + own + "; script-src " + scripts + "; style-src " + own +
         " 'unsafe-inline'; connect-src " + connect + "; object-src 'none'; base-uri 'none'";
}

const std::string& embedded_connect_sources() {
  static const std::string sources = [] {
    g_autoptr(GBytes) bytes =
        g_resources_lookup_data("/app/page-connect-sources", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return std::string();
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The data need not end in a zero byte, so the size bounds the copy.
    std::string text(data ? data : "", size);
    // One line of blank-separated origins; anything that could end the directive is dropped.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == ';' || c == ','; }),
        text.end());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
  }();
  return sources;
}

}  // namespace nibblet::framework
