// The program's names as the pages show them. Each build writes its own copy of this module from
// cmake/Identity.cmake (NIBBLET_DISPLAY_NAME, NIBBLET_PRODUCT_NAME); this one holds the same values
// for the page tests, which read the folder as it is.
export const DISPLAY_NAME = '认真的团子';
export const PRODUCT_NAME = 'Nibblet';
