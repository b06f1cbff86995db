/*
 * Answers the web views' requests under the page scheme from the embedded assets. serve accepts
 * only the host "app", decodes the path, drops its leading slash and looks up the rest. A found
 * asset is sent with its content type, a no-cache header and, for HTML, a content security policy
 * built from that page's own text. Every other case finishes the request with a not-found error.
 * register_page_scheme installs serve on a web context and marks the scheme secure and
 * CORS-enabled.
 */
#include "framework/asset_server.h"

#include <string>

#include "framework/embedded_assets.h"
#include "framework/page_policy.h"
#include "framework/runtime.h"

namespace nibblet::framework {
namespace {

void fail(WebKitURISchemeRequest* request, const std::string& message) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
  if (!parsed) return fail(request, "not found");
  const char* host = g_uri_get_host(parsed);
  // A request to host app with path /index.html goes on; any other host, or none, is refused
  // before its path is read.
  if (!host || std::string(host) != "app") return fail(request, std::string("not found: ") + uri);

  // Only "/" and unreserved characters survive decoding; an encoded slash is refused.
  g_autofree char* decoded = g_uri_unescape_string(g_uri_get_path(parsed), "/");
  if (!decoded) return fail(request, std::string("not found: ") + uri);
  std::string path(decoded);
  if (path.empty() || path.front() != '/') return fail(request, std::string("not found: ") + uri);
  // The lookup key has no leading slash: "/settings.html" becomes "settings.html", the form that
  // WindowConfig's url uses.
  path.erase(0, 1);

  auto asset = lookup_asset(path);
  if (!asset) return fail(request, std::string("not found: ") + uri);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(asset->bytes());
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->size()));
  const std::string type = content_type_for(path);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // Headers as well, so that fetch() sees the type too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // Only HTML gets a policy, and it is computed from that page's own text together with the
  // embedded connect sources, so two pages may get different policies.
  if (type == "text/html") {
    const std::string_view html(static_cast<const char*>(asset->data()), asset->size());
    const std::string policy = content_security_policy(html, embedded_connect_sources());
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
  // No user data and no destroy notifier are passed, since serve uses neither.
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace nibblet::framework
