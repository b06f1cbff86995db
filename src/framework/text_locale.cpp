#include "framework/text_locale.h"

#include <gtk/gtk.h>
#include <langinfo.h>

#include <clocale>
#include <string_view>

namespace nibblet::framework {

void use_utf8_text_locale() {
  gtk_disable_setlocale();
  if (!std::setlocale(LC_ALL, "")) (void)std::setlocale(LC_ALL, "C");
  if (std::string_view(nl_langinfo(CODESET)) == "UTF-8") return;
  // C.UTF-8 ships with every glibc since 2.35 and with Debian's for longer.
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name)) return;
  }
}

}  // namespace nibblet::framework
