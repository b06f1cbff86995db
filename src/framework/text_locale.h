#pragma once

namespace nibblet::framework {

// Takes the locale from the environment, as GTK would, but with a UTF-8 character type even where
// the environment names the POSIX locale or one that is not installed. GTK converts window titles
// through the character type's codeset, and the titles are Chinese: under plain ASCII the X title
// of every window came out as the program's name. Call it before gtk_init.
void use_utf8_text_locale();

}  // namespace nibblet::framework
