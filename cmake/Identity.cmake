# The program's identity, set here once and configured into everything that names it: the generated
# header app/identity.h, the embedded manifest, the desktop entry and the AppStream metadata.
# - NIBBLET_APP_ID: the reverse-domain id (desktop entry, icon and metadata file names, the
#   single-instance guards' names).
# - NIBBLET_DISPLAY_NAME: the name the windows, the tray and the messages show, and the menu's
#   Chinese name.
# - NIBBLET_PRODUCT_NAME: the Latin name (the menu's name in other languages, the manifest).
set(NIBBLET_APP_ID com.nibblet.app)
set(NIBBLET_DISPLAY_NAME "认真的团子")
set(NIBBLET_PRODUCT_NAME Nibblet)
