// Where feedback and the update check go. Each build writes its own copy of this module from its
// deployment settings (the CMake cache variables NIBBLET_FEEDBACK_URL and NIBBLET_UPDATE_URL, see
// the README); this one holds the defaults: none, so feedback is copied to the clipboard and the
// update check answers that the program is up to date.
export const FEEDBACK_URL = '';
export const UPDATE_URL = '';
