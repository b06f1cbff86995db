# Sourced: use_utf8_locale makes what the calling script runs read and write text as UTF-8. Window
# titles and some file names are Chinese, and under the POSIX locale (all that a bare Debian or a
# container has) xdotool, wine and the like treat them as plain ASCII. C.UTF-8 comes with every
# Debian 12 (libc-bin).
use_utf8_locale() {
  unset LANGUAGE
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
}

# use_utf8_locale_if_needed: the same, but keeps a locale that is UTF-8 already.
use_utf8_locale_if_needed() {
  [ "$(locale charmap 2>/dev/null)" = "UTF-8" ] || use_utf8_locale
}
